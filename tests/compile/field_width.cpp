// Compiled once per case by the field_width tests: the right forms compile, and
// each access of a fixed-memory field at another width stops the build.
#include "pc/memory.h"

uint32_t accesses() {
    uint32_t v = 0;
#if defined(CASE_right_forms)
    v += bda::get(BDA(columns));                       // the whole word
    v += bda::peekLow(BDA(columns));                   // its low byte
    v += bda::peekLow(BDA(ticks));                     // the tick count's low word
    v += bda::get(BDA(ticks));
    v += pc::peekb(bda::SEG, BDA(videoMode));
    v += pc::peekw(bda::SEG, pc::element(BDA(cursorPos), 3));
    v += pc::peekw(0, pc::at(0x100, HOOK(interrupt)));
    bda::set(BDA(activePage), 1);
    pc::pokew(bda::SEG, BDA(kbdFlags), 0);
#elif defined(CASE_byte_read_of_a_word)
    v += pc::peekb(bda::SEG, BDA(columns));
#elif defined(CASE_byte_write_of_a_word)
    pc::pokeb(bda::SEG, BDA(kbdFlags), 0);
#elif defined(CASE_word_read_of_a_byte)
    v += pc::peekw(bda::SEG, BDA(videoMode));
#elif defined(CASE_word_read_of_a_doubleword)
    v += pc::peekw(bda::SEG, BDA(ticks));
#elif defined(CASE_word_read_of_an_array)
    v += pc::peekw(bda::SEG, BDA(cursorPos));
#elif defined(CASE_low_half_of_a_byte)
    v += bda::peekLow(BDA(videoMode));
#endif
    return v;
}
