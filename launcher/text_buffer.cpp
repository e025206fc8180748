// text_buffer.cpp -- growing, clearing and measuring a text.
#include "text_buffer.h"

#include <cassert>
#include <cstring>

#include "core/memory.h"

// Grows the storage when the new characters and the NUL do not fit, then copies them in and writes
// the NUL anew. Even an empty append allocates, and text_clear keeps the block for later appends
// until text_free.
void text_append_n(text_t *t, const char *s, int n) {
    assert(n >= 0 && t->len >= 0);
    if (t->chars == nullptr || t->len + n + 1 > t->cap) {
        // Doubling keeps a transcript of many runs linear in its length.
        int cap = t->cap > 0 ? t->cap : 256;
        // With len 250 and n 10, 261 bytes are needed, so 256 becomes 512. The assert stops the
        // doubling before it overflows an int.
        while (cap < t->len + n + 1) {
            assert(cap <= 0x3fffffff);
            cap *= 2;
        }
        char *grown = static_cast<char *>(checked_calloc(static_cast<size_t>(cap), 1));
        if (t->chars != nullptr) std::memcpy(grown, t->chars, static_cast<size_t>(t->len));
        // s is read after this, so it must not point into t's own characters.
        safe_free(t->chars);
        t->chars = grown;
        t->cap = cap;
    }
    std::memcpy(t->chars + t->len, s, static_cast<size_t>(n));
    t->len += n;
    t->chars[t->len] = '\0';
}

void text_append(text_t *t, const char *s) { text_append_n(t, s, static_cast<int>(std::strlen(s))); }

void text_clear(text_t *t) {
    t->len = 0;
    if (t->chars != nullptr) t->chars[0] = '\0';
}

const char *text_chars(const text_t *t) { return t->chars != nullptr ? t->chars : ""; }

void text_free(text_t *t) {
    safe_free(t->chars);
    *t = text_t{};
}

int utf8_length(const char *s) {
    int n = 0;
    // A continuation byte has 10 as its top bits: "caf\xc3\xa9" is five bytes but counts 4.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p != 0; p++)
        if ((*p & 0xc0) != 0x80) n++;
    return n;
}
