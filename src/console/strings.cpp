// The string routines every layer uses.
#include "console/format.h"
#include "pc/pc.h"

namespace str {

uint16_t length(const char* s) {
    uint16_t n = 0;
    while (s[n]) ++n;
    return n;
}

// The source comes first, unlike in copyTo. Returns the length without the zero, which append uses
// to find the new end.
uint16_t copy(const char* src, char* dst) {
    uint16_t n = 0;
    while ((dst[n] = src[n]) != 0) ++n;
    return n;
}

char* copyTo(char* dst, const char* src) {
    copy(src, dst);
    return dst;
}

// Returns the address of the new terminating zero, so a further append can start there.
char* append(char* dst, const char* src) {
    dst += length(dst);
    return dst + copy(src, dst);
}

char lowerChar(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

void lower(char* s) {
    for (; *s; ++s) *s = lowerChar(*s);
}

int8_t compare(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // Bytes compare as unsigned; "ab" against "ad" gives -2.
        uint8_t d = uint8_t(uint8_t(*a) - uint8_t(*b));
        if (d) return int8_t(d);
        if (!*b) return 0;
    }
}

LV_STARTUP_ONLY
const uint8_t* findBytes(uint16_t n, const void* pattern, uint16_t m, const void* area) {
    const uint8_t* pat = static_cast<const uint8_t*>(pattern);
    const uint8_t* a = static_cast<const uint8_t*>(area);
    if (n == 0) n = 1;   // looks for the first byte only
    // Also keeps m - n below from wrapping.
    if (n > m) return nullptr;
    // The last start still leaves room for the whole pattern: n = 2 in m = 5 tries 0 to 3.
    for (uint16_t i = 0; i <= uint16_t(m - n); ++i) {
        uint16_t j = 0;
        while (j < n && a[i + j] == pat[j]) ++j;
        if (j == n) return a + i;
    }
    return nullptr;
}

}  // namespace str
