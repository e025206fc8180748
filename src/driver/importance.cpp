// importance.cpp -- attribute importance of a rule list, and its table.
#include "driver/importance.h"

#include <cstring>

#include "core/memory.h"
#include "data/names.h"
#include "rules/grammar.h"
#include "rules/rule.h"

// Credits are summed first and scaled at the end. If rule 0 has credit 6 and tests x and y, and
// rule 1 has credit 2 and tests x, the sums are 8 and 6, total is 14, and the shares are about
// 0.57 and 0.43.
void attribute_importance(const concept_t *h, double *share) {
    int k = attr_count();
    for (int a = 0; a < k; a++) share[a] = 0;
    if (k == 0) return;
    // last[a]: 1 + the rule that last credited a, so that one rule credits an attribute once.
    int *last = new_int_array(k, 0);
    double total = 0;
    for (int r = 0; r < vmax(h->rules); r++) {
        const rule_t *rule = vref(rule_t, h->rules, r);
        double credit = rule->p - rule->n;
        // Written as a negation so that a NaN credit is skipped too.
        if (!(credit > 0)) continue;
        const gsym_t *g = static_cast<const gsym_t *>(rule->antec->data);
        for (int i = 0; i < vmax(rule->antec); i++) {
            if (g[i].nonterm != nullptr) continue;
            int tested[2] = {g[i].attr, -1};
            const symbol_t *other = g[i].value.sym;
            if (other != nullptr && other->type == SYM_ATTRIBUTE) tested[1] = other->indx;
            for (int a : tested) {
                // The -1 left in tested[1] when there is no second attribute drops out here.
                // Storing r + 1 keeps rule 0 distinct from the initial 0.
                if (a < 0 || a >= k || last[a] == r + 1) continue;
                last[a] = r + 1;
                share[a] += credit;
                // Grows once per credited attribute, not once per rule, or the shares would not
                // add up to 1.
                total += credit;
            }
        }
    }
    // With no credit at all the zeros stay, where 0 / 0 would give NaN.
    if (total > 0)
        for (int a = 0; a < k; a++) share[a] /= total;
    safe_free(last);
}

// Width of an attribute name written with print_symbol.
static int name_width(int a) {
    const char *name = attr_name(a);
    return static_cast<int>(std::strlen(name)) + (needs_quotes(name) ? 2 : 0);
}

void print_importance_table(FILE *stream, const concept_t *h) {
    int k = attr_count();
    double *share = static_cast<double *>(checked_calloc(static_cast<size_t>(k > 0 ? k : 1), sizeof(double)));
    attribute_importance(h, share);
    // Attributes by falling share; a stable insertion sort keeps names order among equals.
    int *order = new_int_array(k > 0 ? k : 1, 0);
    for (int a = 0; a < k; a++) {
        int j = a;
        // The strict < stops at an equal share: shares 0.2, 0.5, 0.2 give the order 1, 0, 2.
        for (; j > 0 && share[order[j - 1]] < share[a]; j--) order[j] = order[j - 1];
        order[j] = a;
    }
    static const char Header[] = "attribute";
    int width = static_cast<int>(sizeof Header - 1);
    for (int a = 0; a < k; a++)
        if (name_width(a) > width) width = name_width(a);
    std::fprintf(stream, "%-*s  importance\n", width, Header);
    for (int i = 0; i < k; i++) {
        int a = order[i];
        print_symbol(stream, attr_def(a)->symbol);
        // An empty string padded to the missing width: "age" under the 9-character header gets 6
        // blanks. The width is never negative, since width is the maximum over these names.
        std::fprintf(stream, "%*s  %g\n", width - name_width(a), "", share[a]);
    }
    safe_free(order);
    safe_free(share);
}
