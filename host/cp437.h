// Code page 437 as Unicode: the PC's glyphs for all 256 codes, 00h-1Fh and 7Fh
// included (the ROM font draws them, so a text screen shows them).
#pragma once
#include <stdint.h>

#include <string>

namespace lvhost {

// The character the PC shows for a code. 00h and FFh both look blank on a PC;
// glyphFor() gives them distinct code points so that text files stay exact.
char32_t cp437ToUnicode(uint8_t code);
// The same, but 00h as a blank: what a terminal should show.
char32_t cp437Display(uint8_t code);
// The code of a character cp437ToUnicode() gives, or -1.
int unicodeToCp437(char32_t ch);

// The code a PC shows for a character: its glyph, else the nearest character
// code page 437 has (straight quotes for curly ones, '-' for dashes), else -1.
// Never 00h or FFh, which look blank.
int nearestCp437(char32_t ch);

void appendUtf8(std::string& out, char32_t ch);
// Decodes one UTF-8 character at s[i], advancing i; -1 on a bad sequence.
char32_t nextUtf8(const std::string& s, size_t& i);

}  // namespace lvhost
