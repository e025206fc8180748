// coded_form.cpp -- translating conditions into code tests.
// A continuous column's values ascend strictly with the ranks (-0 and +0 share one, and compare
// equal to every constant alike), so <= holds on a prefix of the ranks, >= on a suffix, = on
// the rank of the constant if the data have it and != on all ranks but that one. The look-up is
// a binary search over the values, by the same comparison the general test makes. A NaN among
// the values would break the order: such a column is left to the values.
#include "stats/coded_form.h"

#include <cassert>
#include <climits>
#include <cmath>

#include "core/symbols.h"

namespace {

// The condition holds on the codes lo .. hi, except hole; none when lo > hi.
void hold_on(coded_condition_t *out, int lo, int hi, int hole) {
    out->kind = CODED_CODES;
    if (lo > hi) {
        // No code is above the column's count: an interval past it holds on none.
        out->lo = INT_MAX;
        out->span = 0;
        out->hole = -1;
        return;
    }
    out->lo = lo;
    out->span = static_cast<unsigned>(hi - lo);
    out->hole = hole;
}

// The first rank r of the ascending values whose value satisfies !below(its value), count when
// none does; below holds on a prefix.
template <typename below_fn>
int first_not(const value_column_t *c, int count, below_fn below) {
    int lo = 0, hi = count;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (below(column_value(c, mid)))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// A number against the number constant t on a continuous column.
void code_number(const gsym_t *g, const value_column_t *c, coded_condition_t *out) {
    int count = c->count;
    if (count > 0 && (std::isnan(column_value(c, 0)) || std::isnan(column_value(c, count - 1)))) return;
    double t = g->value.num;
    switch (g->op) {
    case OPLE: {
        int after = first_not(c, count, [t](double v) { return v <= t; });
        hold_on(out, 1, after, -1);
        return;
    }
    case OPGE: {
        int from = first_not(c, count, [t](double v) { return !(v >= t); });
        hold_on(out, from + 1, count, -1);
        return;
    }
    case OPEQ:
    case OPNEQ: {
        int at = first_not(c, count, [t](double v) { return v < t; });
        int code = at < count && column_value(c, at) == t ? at + 1 : -1;
        if (g->op == OPEQ)
            hold_on(out, code > 0 ? code : 1, code > 0 ? code : 0, -1);
        else
            hold_on(out, 1, count, code);
        return;
    }
    default:
        return;
    }
}

// A nominal value against the value symbol s by = or != on a symbolic column.
void code_symbol(const gsym_t *g, const value_column_t *c, const symbol_t *s, coded_condition_t *out) {
    if (g->op != OPEQ && g->op != OPNEQ) return;
    int code = -1;
    for (int k = 0; k < c->count; k++)
        if (c->symbol[k] == s) {
            code = k + 1;
            break;
        }
    if (g->op == OPEQ)
        hold_on(out, code > 0 ? code : 1, code > 0 ? code : 0, -1);
    else
        hold_on(out, 1, c->count, code);
}

}  // namespace

// The conditions of form that end the run when tested on a known value: a symbol set's
// operator other than = and ~.
int unsafe_conditions(const vec_t *form) {
    int unsafe = 0;
    for (int i = 0; i < form->max; i++) {
        const gsym_t *g = vref(gsym_t, form, i);
        unsafe += g->nonterm == nullptr && g->symbol_set != nullptr && g->op != OPEQ && g->op != OPIN;
    }
    return unsafe;
}

void code_condition(const gsym_t *g, coded_condition_t *out) {
    *out =
        coded_condition_t{.codes = nullptr, .bits = 0, .kind = CODED_VALUES, .lo = 0, .span = 0, .hole = -1};
    if (g->nonterm != nullptr) {
        out->kind = CODED_ALWAYS;
        return;
    }
    value_column_t c;
    if (g->symbol_set != nullptr || !value_column(g->attr, &c)) return;
    out->codes = c.codes;
    out->bits = c.bits;
    const symbol_t *value = g->value.sym;
    if (value == nullptr) {
        if (c.value != nullptr || c.rank_rows != nullptr) code_number(g, &c, out);
    } else if (value->type == SYM_VALUE) {
        if (c.symbol != nullptr) code_symbol(g, &c, value, out);
    } else if (value->type == SYM_MISSING) {
        // "A = ?" holds on a missing value only, "A != ?" on every known one.
        if (g->op == OPEQ)
            hold_on(out, 0, 0, -1);
        else if (g->op == OPNEQ)
            hold_on(out, 1, c.count, -1);
    } else if (value->type == SYM_WILDCARD) {
        hold_on(out, 1, c.count, -1);
    }
    if (out->kind != CODED_CODES) {
        out->codes = nullptr;
        out->bits = 0;
    }
}

coded_form_t code_form(const vec_t *form, coded_condition_t *items) {
    assert(form != nullptr && form->item_sz == static_cast<int>(sizeof(gsym_t)));
    const gsym_t *g = static_cast<const gsym_t *>(form->data);
    int codes = 0, values = 0;
    for (int i = 0; i < form->max; i++) {
        code_condition(&g[i], &items[i]);
        codes += items[i].kind == CODED_CODES;
        values += items[i].kind == CODED_VALUES;
    }
    return coded_form_t{
        .form = form, .items = items, .codes = codes, .values = values, .unsafe = unsafe_conditions(form)};
}

coded_form_t plain_form(const vec_t *form) {
    int values = 0;
    for (int i = 0; form != nullptr && i < form->max; i++)
        values += vref(gsym_t, form, i)->nonterm == nullptr;
    return coded_form_t{.form = form,
                        .items = nullptr,
                        .codes = 0,
                        .values = values,
                        .unsafe = form != nullptr ? unsafe_conditions(form) : 0};
}
