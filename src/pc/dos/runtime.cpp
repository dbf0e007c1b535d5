// What gcc calls even in freestanding code.  gcc passes these the same way as
// every other function of the build (-mregparm=3: EAX, EDX, ECX), so plain C++
// definitions match; the bodies are string instructions, so that gcc cannot
// turn them back into calls of themselves.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* dst, const void* src, size_t n) {
    void* d = dst;
    asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dst;
}

void* memset(void* dst, int c, size_t n) {
    void* d = dst;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
    return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
    if (n == 0) return dst;
    void* d = dst;
    if (uintptr_t(dst) > uintptr_t(src) && uintptr_t(dst) - uintptr_t(src) < n) {
        d = static_cast<char*>(dst) + n - 1;
        src = static_cast<const char*>(src) + n - 1;
        asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    } else {
        asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    }
    return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    for (; n; --n, ++p, ++q)
        if (*p != *q) return *p - *q;
    return 0;
}

// A pure virtual call can only be a bug; stop here rather than run on.
void __cxa_pure_virtual() {
    for (;;) asm volatile("hlt");
}

}
