// coded_form.h -- a form's conditions as tests on the value codes of the ranked dataset.
// A coverage walk over the training data reads each example's values through a pointer to a
// block of its own, a cache miss per example once the examples are shuffled. The value codes
// (data/value_ranks.h) hold the same answers a few bits per example in one column per
// attribute: a number against a number constant holds on an interval of ranks (at most one rank
// for =, all but one for !=), a nominal value against a value symbol on one code or all but one.
// A condition is translated once per walk, by looking its constant up among the column's values;
// each example then costs a read of its code and two comparisons. What the codes cannot decide
// (symbol sets, comparisons of two attributes, attributes without a column, examples without a
// row of this ranking) the values decide, as before. The answers never differ.
#pragma once
#include <cstdint>
#include <type_traits>

#include "core/vector.h"
#include "data/value_ranks.h"
#include "rules/grammar.h"

// What decides a condition.
enum {
    CODED_ALWAYS = 0,  // a nonterminal: the coverage test passes over it
    CODED_VALUES = 1,  // the example's values (the general test)
    CODED_CODES = 2,   // the code of the example's row in the attribute's column
};

// One item of a form, translated. With CODED_CODES it holds on a code c (0: missing) when
// lo <= c <= lo + span and c != hole.
struct coded_condition_t {
    const uint8_t *codes;  // the column's codes, bits wide (CODED_CODES)
    int bits;
    int kind;  // CODED_*
    int lo;
    unsigned span;
    int hole;  // -1: none
};
static_assert(std::is_trivially_copyable_v<coded_condition_t>);

// A form and its items translated, one per item of the form, in its order.
struct coded_form_t {
    const vec_t *form;               // gsym_t
    const coded_condition_t *items;  // vmax(form) of them
    int codes;                       // how many items the codes decide
    int values;                      // how many conditions the values decide
    int unsafe;                      // how many may end the run (a symbol set's operator other
                                     // than = and ~), which only the caller's thread may do
};
static_assert(std::is_trivially_copyable_v<coded_form_t>);

// Translates the condition g into *out: CODED_CODES when the codes of its attribute's column
// decide it for every code exactly as the values would, else CODED_VALUES (CODED_ALWAYS for a
// nonterminal).
void code_condition(const gsym_t *g, coded_condition_t *out);
// Translates every item of form into items (room for vmax(form) of them) and returns the form.
coded_form_t code_form(const vec_t *form, coded_condition_t *items);
// Asks for the codes of row (none when -1) that f's coded items read.
inline void prefetch_codes(const coded_form_t *f, int row) {
    if (row < 0) return;
    for (int k = 0; k < f->form->max; k++) {
        const coded_condition_t *c = &f->items[k];
        if (c->kind == CODED_CODES)
            __builtin_prefetch(c->codes + static_cast<size_t>(row) * static_cast<size_t>(c->bits) / 8);
    }
}
// Asks for the codes that f's coded items read of the example a walk over e[0 .. count) reaches
// a few steps after e[i]: the rows of a shuffled view are far apart in the columns.
inline void prefetch_codes_ahead(const coded_form_t *f, const example_t *e, int i, int count) {
    constexpr int AHEAD = 8;
    if (f->codes > 0 && i + AHEAD < count) prefetch_codes(f, value_code_row(&e[i + AHEAD]));
}
// The rows of a walk's examples for f, each looked up once, a few examples before the walk
// reaches it, when its codes are asked for. All -1 when f has no codes.
struct rows_ahead_t {
    static constexpr int AHEAD = 8;
    int row[AHEAD];
};
// Starts R on a walk over e[from .. to).
inline void start_rows_ahead(rows_ahead_t *R, const coded_form_t *f, const example_t *e, int from, int to) {
    for (int k = 0; k < rows_ahead_t::AHEAD; k++) {
        int i = from + k;
        R->row[i % rows_ahead_t::AHEAD] = f->codes > 0 && i < to ? value_code_row(&e[i]) : -1;
    }
}
// The row of e[i], the walk's next example, asking for the codes of the example AHEAD after it.
inline int next_row_ahead(rows_ahead_t *R, const coded_form_t *f, const example_t *e, int i, int to) {
    int *slot = &R->row[i % rows_ahead_t::AHEAD];
    int row = *slot;
    if (f->codes > 0 && i + rows_ahead_t::AHEAD < to) {
        *slot = value_code_row(&e[i + rows_ahead_t::AHEAD]);
        prefetch_codes(f, *slot);
    }
    return row;
}
// form untranslated: the values decide each of its conditions.
coded_form_t plain_form(const vec_t *form);
// How many conditions of form end the run when tested on a known value (a symbol set's
// operator other than = and ~): a walk that meets one stays on its caller's thread.
int unsafe_conditions(const vec_t *form);
// The reading of a column's codes of a width known when compiled: the shifts and masks of a
// packed width are constants, and a byte or two bytes are read without them.
template <int BITS>
struct fixed_width_codes {
    const uint8_t *codes;
    int operator()(uint32_t row) const { return packed_code(codes, BITS, row); }
};
struct any_width_codes {
    const uint8_t *codes;
    int bits;
    int operator()(uint32_t row) const { return packed_code(codes, bits, row); }
};
// Runs walk(read), read(row) the code of row in the column codes of width bits: the walks over
// many examples read the common widths by code made for them.
template <typename walk_t>
inline auto with_codes(const uint8_t *codes, int bits, walk_t walk) {
    switch (bits) {
    case 1:
        return walk(fixed_width_codes<1>{codes});
    case 2:
        return walk(fixed_width_codes<2>{codes});
    case 3:
        return walk(fixed_width_codes<3>{codes});
    case 4:
        return walk(fixed_width_codes<4>{codes});
    case 8:
        return walk(fixed_width_codes<8>{codes});
    case 16:
        return walk(fixed_width_codes<16>{codes});
    default:
        return walk(any_width_codes{codes, bits});
    }
}
// 1 when the condition c (CODED_CODES) holds on code, else 0, without a branch: the walks
// that test many examples a block at a time meet both answers in no order a guess could follow.
inline unsigned code_passes(const coded_condition_t *c, int code) {
    unsigned in = static_cast<unsigned>(code - c->lo) <= c->span;
    unsigned off = code != c->hole;
    return in & off;
}
// Whether the condition c (CODED_CODES) holds on the example of the ranked dataset's row.
inline bool coded_holds(const coded_condition_t *c, int row) {
    int code = packed_code(c->codes, c->bits, static_cast<uint32_t>(row));
    return static_cast<unsigned>(code - c->lo) <= c->span && code != c->hole;
}
