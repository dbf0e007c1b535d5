// Text of the source format: code page 437 <-> UTF-8, escapes, and the stored
// line encoding (controls kept as written, space runs compressed).
#include <stdexcept>
#include <string>
#include <vector>

#include "dbformat.h"

namespace lvdb {
namespace {

// The glyph the PC text screen shows for each code; 0 has none.
const char* const kGlyphs[256] = {
    "",   "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",
};

// One character of source text after escapes are resolved.
struct Atom {
    // Code page 437 code, or the raw marker or count byte of a space run.
    uint8_t byte;
    bool plainSpace;  // a space as written: may be compressed
    bool verbatim;    // from an escape: stored exactly
};

// Returns -1 for a non-digit, which parseAtoms also uses for a digit past the end of the text.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one UTF-8 sequence at s[i] and finds its code page 437 byte.
uint8_t utf8ToCp437(const std::string& s, size_t& i) {
    size_t len = 1;
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte alone sets the length. Continuation bytes are not checked here, because a
    // malformed sequence equals no glyph and ends in the last throw.
    if (c >= 0xF0) len = 4; else if (c >= 0xE0) len = 3; else if (c >= 0xC0) len = 2;
    else throw std::invalid_argument("invalid UTF-8 byte 0x" + std::string(1, "0123456789ABCDEF"[c >> 4]) +
                                     std::string(1, "0123456789ABCDEF"[c & 15]));
    if (i + len > s.size()) throw std::invalid_argument("truncated UTF-8 sequence");
    std::string seq = s.substr(i, len);
    for (int b = 1; b < 256; ++b) {
        // Printable ASCII is a single byte and cannot equal a multi-byte sequence. 0x7F is not
        // skipped, since its glyph lies outside ASCII.
        if (b >= 0x20 && b < 0x7F) continue;
        if (seq == kGlyphs[b]) { i += len; return static_cast<uint8_t>(b); }
    }
    throw std::invalid_argument("character '" + seq + "' is not in code page 437 (write it as \\xHH)");
}

// Splits source text into atoms and throws std::invalid_argument on anything it cannot represent.
// Each branch advances i by exactly what it consumed. allowRuns is true for encodeLine and false
// for encodeString, whose output has no run encoding.
std::vector<Atom> parseAtoms(const std::string& src, bool allowRuns) {
    std::vector<Atom> out;
    for (size_t i = 0; i < src.size();) {
        unsigned char c = static_cast<unsigned char>(src[i]);
        if (c == '\\') {
            if (i + 1 >= src.size()) throw std::invalid_argument("backslash at the end of the text");
            char e = src[i + 1];
            switch (e) {
            case '\\': out.push_back({'\\', false, false}); i += 2; break;
            case '"': out.push_back({'"', false, false}); i += 2; break;
            case 't': out.push_back({9, false, false}); i += 2; break;
            case ' ': out.push_back({' ', false, true}); i += 2; break;
            case 'x': {
                // The bounds tests come before the reads, so "\x4" at the end of the text gives -1
                // for the second digit and is rejected.
                int h = i + 2 < src.size() ? hexValue(src[i + 2]) : -1;
                int l = i + 3 < src.size() ? hexValue(src[i + 3]) : -1;
                if (h < 0 || l < 0) throw std::invalid_argument("\\x needs two hex digits");
                // For "\x1E" this is 1 * 16 + 14 = 30.
                out.push_back({static_cast<uint8_t>(h * 16 + l), false, true});
                i += 4;
                break;
            }
            case '{': {
                if (!allowRuns) throw std::invalid_argument("a space run \\{N} belongs in entry lines only");
                size_t close = src.find('}', i + 2);
                // In "\{12}" at i = 0 the brace closes at 4, so the count text has 4 - 0 - 2 = 2
                // characters.
                std::string num = close == std::string::npos ? "" : src.substr(i + 2, close - i - 2);
                // The order of these tests matters: std::stoi runs only on one to three digits, so
                // it can neither fail to parse nor overflow.
                if (num.empty() || num.size() > 3 || num.find_first_not_of("0123456789") != std::string::npos ||
                    std::stoi(num) > 255)
                    throw std::invalid_argument("\\{N} needs a count from 0 to 255");
                // A run becomes two atoms, marker and count. encodeLine sees the marker and takes
                // the next atom raw, so a count of 94, the code of '^', does not start a control.
                out.push_back({0xFF, false, true});
                out.push_back({static_cast<uint8_t>(std::stoi(num)), false, true});
                i = close + 1;
                break;
            }
            default:
                throw std::invalid_argument(std::string("unknown escape \\") + e);
            }
        } else if (c >= 0x80) {
            // No increment of i here, because utf8ToCp437 has already moved it.
            out.push_back({utf8ToCp437(src, i), false, false});
        } else if (c < 0x20 && c != 9) {
            throw std::invalid_argument("control byte in the text (write it as \\xHH)");
        } else {
            out.push_back({c, c == ' ', false});
            ++i;
        }
    }
    return out;
}

// Letters that, after a caret, claim the next two bytes as operands. encodeLine and lineForm must
// agree on this set, or the bytes behind a control would be treated differently in each direction.
bool isControlLetterWithDigits(uint8_t b) { return b == 'A' || b == 'a' || b == 'C' || b == 'c'; }

// Writes one byte so that parseAtoms reads the same byte back. A quote needs its backslash only
// inside quoted text.
void appendChar(std::string& out, uint8_t b, bool quoted) {
    switch (b) {
    case '\\': out += "\\\\"; return;
    case '"': out += quoted ? "\\\"" : "\""; return;
    case 9: out += "\\t"; return;
    // Code 0 has an empty glyph and would vanish, and 0xFF would show as a no-break space that
    // looks like a blank, so both are written in hex.
    case 0: case 0xFF: {
        static const char hex[] = "0123456789ABCDEF";
        out += "\\x"; out += hex[b >> 4]; out += hex[b & 15];
        return;
    }
    default: out += kGlyphs[b]; return;
    }
}

void appendHex(std::string& out, uint8_t b) {
    static const char hex[] = "0123456789ABCDEF";
    out += "\\x"; out += hex[b >> 4]; out += hex[b & 15];
}

// Three ways to write a stored line, from the most readable to the most explicit.
enum class Form { Readable, ExplicitSpaces, AllEscaped };

// Walks stored bytes with the same states as encodeLine, so that operands, run counts and ordinary
// bytes are told apart alike. The Readable and ExplicitSpaces results are only candidates, which
// lineToSource checks by encoding them again.
std::string lineForm(const std::string& s, bool quoted, Form form) {
    std::string out;
    enum { Normal, AfterCaret, Digits } state = Normal;
    int digits = 0;
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        uint8_t b = static_cast<uint8_t>(s[i]);
        // No state is needed here: each byte becomes one atom with that value, and no bare space
        // is written that could be compressed.
        if (form == Form::AllEscaped) {
            if (b > 0x20 && b < 0x7F && b != '\\' && b != '"') out += static_cast<char>(b);
            else appendHex(out, b);
            ++i;
            continue;
        }
        if (state == Digits) {
            // Operands can be any byte, including a space. A bare one is acceptable in the
            // Readable form because encodeLine takes operands before it looks for space runs.
            if (b == ' ') out += form == Form::Readable ? " " : "\\x20"; else appendChar(out, b, quoted);
            if (--digits == 0) state = Normal;
            ++i;
            continue;
        }
        if (state == AfterCaret) {
            if (isControlLetterWithDigits(b)) { out += static_cast<char>(b); state = Digits; digits = 2; ++i; continue; }
            // "^^" is a complete pair, so the state returns to Normal and a third caret starts a
            // new control.
            if (b == '^') { out += '^'; state = Normal; ++i; continue; }
            state = Normal;  // the caret is dropped; the byte counts as if it were not there
        }
        // A marker in last place has no count byte and falls through to appendChar, which writes
        // it as \xFF.
        if (b == 0xFF && i + 1 < n) {
            uint8_t count = static_cast<uint8_t>(s[i + 1]);
            // Counts 0 to 2 must stay explicit, since encodeLine leaves one or two bare spaces
            // uncompressed. FF 05 can be five blanks, which encode back to FF 05.
            if (form == Form::Readable && count >= 3) out.append(count, ' ');
            else out += "\\{" + std::to_string(count) + "}";
            i += 2;
            continue;
        }
        if (b == '^') { out += '^'; state = AfterCaret; ++i; continue; }
        if (b == ' ' && form == Form::ExplicitSpaces) {
            size_t j = i;
            while (j < n && s[j] == ' ') ++j;
            // Three or more literal spaces would be compressed if written bare, so they are
            // escaped. One or two in the middle of a line are stored unchanged either way.
            bool escape = j - i >= 3 || j == n;
            for (; i < j; ++i) out += escape ? "\\ " : " ";
            continue;
        }
        appendChar(out, b, quoted);
        ++i;
    }
    return out;
}

}  // namespace

// Turns an entry line into its stored bytes. Carets are kept, and only bare spaces outside
// operands are compressed. Throws std::invalid_argument when the text does not parse.
std::string encodeLine(const std::string& src, bool quoted) {
    (void)quoted;
    std::vector<Atom> atoms = parseAtoms(src, true);
    std::string out;
    enum { Normal, AfterCaret, Digits } state = Normal;
    int pending = 0;  // bytes still taken as they are (hex digits, a run count)
    for (size_t i = 0; i < atoms.size();) {
        const Atom& a = atoms[i];
        // Must come before the caret and space tests. In "^A1   x" the operands are '1' and the
        // first space, which leaves two spaces, too few to compress.
        if (pending > 0) { out += static_cast<char>(a.byte); --pending; ++i; continue; }
        // Any other byte after a caret is handled below as ordinary text, with the caret already
        // stored.
        if (state == AfterCaret) {
            state = Normal;
            if (isControlLetterWithDigits(a.byte)) { out += static_cast<char>(a.byte); pending = 2; ++i; continue; }
            if (a.byte == '^') { out += '^'; ++i; continue; }
        }
        if (a.plainSpace) {
            size_t j = i;
            while (j < atoms.size() && atoms[j].plainSpace) ++j;
            size_t run = j - i;
            // Marker and count take two bytes, so three spaces is the shortest run that gains. A
            // count fits one byte: 600 spaces become 255, 255 and 90, while 257 become a run of
            // 255 and two plain spaces.
            while (run >= 3) {
                size_t take = run > 255 ? 255 : run;
                out += static_cast<char>(0xFF);
                out += static_cast<char>(take);
                run -= take;
            }
            out.append(run, ' ');
            i = j;
            continue;
        }
        out += static_cast<char>(a.byte);
        if (a.byte == '^') state = AfterCaret;
        else if (a.byte == 0xFF) pending = 1;
        ++i;
    }
    return out;
}

// Returns the most readable form that encodes back to exactly the same bytes. For example, FF 03
// FF 04 reads as seven blanks, which would encode to FF 07, so the explicit form \{3}\{4} is used
// instead.
std::string lineToSource(const std::string& stored, bool quoted) {
    for (Form f : {Form::Readable, Form::ExplicitSpaces}) {
        std::string src = lineForm(stored, quoted, f);
        // A stored line that ends in FF 05 ends in blanks in the Readable form and so moves on to
        // \{5}.
        if (!src.empty() && src.back() == ' ') continue;  // trailing blanks do not survive editors
        try {
            if (encodeLine(src, quoted) == stored) return src;
        } catch (const std::invalid_argument&) {
        }
    }
    // Needs no check, because this form reproduces each byte as its own atom.
    return lineForm(stored, quoted, Form::AllEscaped);
}

// For strings other than entry lines: escapes are resolved, but spaces are not compressed and
// carets have no meaning.
std::string encodeString(const std::string& src, bool allowNul) {
    std::string out;
    for (const Atom& a : parseAtoms(src, false)) {
        // Callers choose whether a zero byte is acceptable. When it is not, an \x00 escape is an
        // error rather than a silent cut.
        if (a.byte == 0 && !allowNul) throw std::invalid_argument("\\x00 cannot be part of this string");
        out += static_cast<char>(a.byte);
    }
    return out;
}

// The reverse of encodeString, always with quotes escaped. "\{N}" is never produced, as
// encodeString would reject it.
std::string stringToSource(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(bytes[i]);
        // A trailing blank is escaped so that the text keeps it visibly.
        if (b == ' ' && i + 1 == bytes.size()) out += "\\ ";
        else appendChar(out, b, true);
    }
    return out;
}

// For display only, as it cannot be reversed: a tab becomes three blanks and a zero byte one.
// Carets and 0xFF are not interpreted, unlike in lineToText.
std::string cp437ToUtf8(const std::string& s) {
    std::string out;
    for (char c : s) {
        uint8_t b = static_cast<uint8_t>(c);
        out += b == 9 ? "   " : b == 0 ? " " : kGlyphs[b];
    }
    return out;
}

// Renders a stored line as plain text: controls are removed, character codes resolved and space
// runs expanded. An index step may go past the end on a cut-off control, which simply ends the
// loop.
std::string lineToText(const std::string& s) {
    std::string out;
    auto hexDigit = [](uint8_t b) -> uint8_t {
        if (b >= 'A' && b <= 'F') return static_cast<uint8_t>(b - 0x37);
        if (b >= 'a' && b <= 'f') return static_cast<uint8_t>(b - 0x57);
        return static_cast<uint8_t>(b - 0x30);
    };
    auto put = [&](uint8_t b) { out += b == 0 ? " " : kGlyphs[b]; };
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        uint8_t b = static_cast<uint8_t>(s[i]);
        if (b == '^') {
            // A lone caret at the end of the line shows nothing.
            if (i + 1 >= n) break;
            uint8_t c = static_cast<uint8_t>(s[i + 1]);
            switch (c) {
            // The caret, the letter and two operand bytes are skipped together.
            case 'A': case 'a': i += 4; continue;
            case 'C': case 'c':
                // "^C41" gives (4 << 4) + 1 = 65, the letter A. With fewer than two operands
                // nothing is shown.
                if (i + 3 < n) put(static_cast<uint8_t>((hexDigit(s[i + 2]) << 4) + hexDigit(s[i + 3])));
                i += 4;
                continue;
            case 'B': case 'b': case 'N': case 'n': case 'R': case 'r': case 'U': case 'u': i += 2; continue;
            case '^': put('^'); i += 2; continue;
            // The break leaves only the switch. i now points at the byte after the caret, so if
            // that is 0xFF its count is still read from the right place below.
            default: ++i; b = c; break;  // caret dropped
            }
        }
        if (b == 0xFF) {
            // A count of 0 adds nothing, and a marker without a count is dropped.
            if (i + 1 < n) out.append(static_cast<uint8_t>(s[i + 1]), ' ');
            i += 2;
            continue;
        }
        put(b);
        ++i;
    }
    return out;
}

}  // namespace lvdb
