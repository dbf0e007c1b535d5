// SCRDUMP.EXE FILE: writes the text screen as the shell tests read it: the 25 rows
// of characters (trailing blanks dropped), a line "cursor ROW COL SHAPE" from the
// BIOS data area, a line "bios 40:49 XX ... 40:84 XX ..." with the video BIOS's
// bytes of the BIOS data area (40:49h-40:66h, 40:84h-40:8Ah), then the 25 rows of
// attributes in hex.
#include "pc/pc.h"
#include "pc/services.h"
#include "pc/memory.h"
#include "report.h"

namespace {
rt::Report<6400> out;
}

extern "C" void lv_main() {
    char name[64];
    rt::firstArg(name, sizeof name);
    if (!name[0]) dos::terminate(2);
    uint16_t cells[80];
    for (uint16_t row = 0; row < 25; ++row) {
        pc::farRead(cells, 0xB800, uint16_t(row * 160), sizeof cells);
        uint16_t end = 80;
        while (end > 0 && uint8_t(cells[end - 1]) == ' ') --end;
        for (uint16_t c = 0; c < end; ++c) {
            char ch = char(cells[c]);
            out.putc(ch == '\r' || ch == '\n' || ch == 0 ? ' ' : ch);
        }
        out.line();
    }
    uint16_t pos = pc::peekw(bda::SEG, pc::element(BDA(cursorPos), 0));
    out.put("cursor ");
    out.dec(uint16_t(pos >> 8));
    out.putc(' ');
    out.dec(uint16_t(pos & 0xFF));
    out.putc(' ');
    out.hex(pc::peekw(bda::SEG, BDA(cursorShape)));
    out.line();
    static const uint16_t ranges[2][2] = {{BDA(videoMode), BDA(cgaPalette)},
                                          {BDA(rowsMinusOne), BDA(reserved8A)}};
    out.put("bios");
    for (const auto& r : ranges) {
        out.put(" 40:");
        out.hex(r[0], 2);
        for (uint16_t off = r[0]; off <= r[1]; ++off) {
            out.putc(' ');
            out.hex(pc::peekb(bda::SEG, off), 2);
        }
    }
    out.line();
    for (uint16_t row = 0; row < 25; ++row) {
        pc::farRead(cells, 0xB800, uint16_t(row * 160), sizeof cells);
        for (uint16_t c = 0; c < 80; ++c) out.hex(uint16_t(cells[c] >> 8), 2);
        out.line();
    }
    dos::terminate(out.writeTo(name) ? 0 : 1);
}
