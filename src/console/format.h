// The Screen Formatter (printf-like, straight into video memory with teletype
// behaviour) and the string routines.
#pragma once
#include <stdint.h>

namespace format {

// Arguments as in C: a number is an int of which the low 16 bits count (a long with
// the size letter l), a string a const char*, the target of %n an int16_t*.
int16_t screenPrintf(const char* fmt, ...);

// Teletype writer at the Output Position.
void putChar(uint8_t ch);

}  // namespace format

namespace str {
uint16_t length(const char* s);
uint16_t copy(const char* src, char* dst);          // length of the source
char* copyTo(char* dst, const char* src);           // dst
char* append(char* dst, const char* src);           // address of the new zero
void lower(char* s);
char lowerChar(char c);
int8_t compare(const char* a, const char* b);
const uint8_t* findBytes(uint16_t n, const void* pattern, uint16_t m, const void* area);
}  // namespace str
