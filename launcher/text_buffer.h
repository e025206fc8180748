// text_buffer.h -- a growing text: the transcript the dialog shows and the lines built from it.
// The text keeps a NUL after its characters, so the toolkit can take it as it stands.
#pragma once
#include <type_traits>

// A growing text. All-zero is the empty text; chars, once allocated, holds len characters and
// a NUL. Free with text_free.
struct text_t {
    char *chars;  // null while nothing was ever appended
    int len;      // characters in use
    int cap;      // bytes allocated, the NUL included
};
static_assert(std::is_trivially_copyable_v<text_t>);

// Appends n characters of s (NULs included).
void text_append_n(text_t *t, const char *s, int n);
// Appends the NUL-terminated s.
void text_append(text_t *t, const char *s);
// Empties t, keeping its storage.
void text_clear(text_t *t);
// The characters, NUL-terminated; "" for a text never appended to. Lasts until the next append.
const char *text_chars(const text_t *t);
// Frees the storage; t becomes the empty text.
void text_free(text_t *t);
// Characters of a UTF-8 text (continuation bytes are not counted).
int utf8_length(const char *s);
