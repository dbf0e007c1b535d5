// Small helpers the resident-engine test programs share: a text report written to
// a file, and the first word of the command tail.
#pragma once
#include "pc/pc.h"
#include "pc/services.h"

namespace rt {

template <uint16_t N>
struct Report {
    char text[N];
    uint16_t len = 0;

    void put(const char* s) {
        while (*s && len < N - 1) text[len++] = *s++;
    }
    void putc(char c) {
        if (len < N - 1) text[len++] = c;
    }
    void hex(uint16_t v, int digits = 4) {
        for (int s = (digits - 1) * 4; s >= 0; s -= 4) putc("0123456789ABCDEF"[(v >> s) & 15]);
    }
    void dec(uint16_t v) {
        char b[6];
        int n = 0;
        do b[n++] = char('0' + v % 10); while (v /= 10);
        while (n) putc(b[--n]);
    }
    void line() { put("\r\n"); }
    // Written whole and closed: the shell test polls for the file.
    bool writeTo(const char* name) const {
        uint16_t h = dos::create(name, 0);
        if (h == 0xFFFF) return false;
        bool ok = dos::write(h, text, len) == len;
        dos::close(h);
        return ok;
    }
};

// The first word of the command tail, upper-cased, into buf (empty when none).
inline void firstArg(char* buf, uint16_t size) {
    uint16_t psp = pc::pspSegment();
    uint8_t n = pc::peekb(psp, 0x80);
    uint16_t i = 0, o = 0;
    while (i < n && pc::peekb(psp, uint16_t(0x81 + i)) == ' ') ++i;
    for (; i < n && o < size - 1; ++i) {
        char c = char(pc::peekb(psp, uint16_t(0x81 + i)));
        if (c == ' ' || c == '\r') break;
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        buf[o++] = c;
    }
    buf[o] = 0;
}

}  // namespace rt
