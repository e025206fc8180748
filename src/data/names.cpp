// names.cpp -- the class and attribute tables: the names file reader, the registration of
// values and classes (shared with the data loader), per-attribute statistics and the printout.
// add_attr_value runs for every symbolic value of every data line, so finding a known value
// costs one walk down a balanced tree and allocates nothing.
#include "data/names.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/scanner.h"
#include "core/sort.h"
#include "data/example.h"
#include "data/value_ranks.h"

static vec_t *Names = nullptr;    // attr_def_t, in file order; null before the first load
static vec_t *Classes = nullptr;  // atom_t
static int Names_complete = 0;    // 1 when every attribute's type is known
static int Value_count = 0;
static vec_t *Misused_symbols = nullptr;  // symbol_t copies already reported as used in two kinds

// More symbols than this reported as misused end the run.
constexpr int MAX_MISUSED = 50;

// Keywords of the names file, interned at the first reading (its punctuation is the scanner's).
static symbol_t *Kw_continuous, *Kw_symbolic, *Kw_set, *Kw_ignore, *Kw_suppressed, *Kw_less, *Kw_greater;

static void intern_keywords() {
    if (Kw_continuous != nullptr) return;
    Kw_continuous = intern_symbol("continuous");
    Kw_symbolic = intern_symbol("symbolic");
    Kw_set = intern_symbol("set");
    Kw_ignore = intern_symbol("ignore");
    Kw_suppressed = intern_symbol("suppressed");
    Kw_less = intern_symbol("<");
    Kw_greater = intern_symbol(">");
}

// ---- value trees: an AA tree (Andersson, "Balanced search trees made simple", WADS 1993).
// Invariants: a leaf has level 1; a left child is one level below its parent; a right child
// is at most at its parent's level, and a right grandchild strictly below it. Depth therefore
// stays within 2 log2(n + 1), so the recursion below is shallow.

// Rotates right when the left child has the node's level.
static value_node_t *tree_skew(value_node_t *t) {
    if (t->left == nullptr || t->left->level != t->level) return t;
    value_node_t *l = t->left;
    t->left = l->right;
    l->right = t;
    return l;
}

// Rotates left and raises the middle node when two right links share one level.
static value_node_t *tree_split(value_node_t *t) {
    if (t->right == nullptr || t->right->right == nullptr || t->right->right->level != t->level) return t;
    value_node_t *r = t->right;
    t->right = r->left;
    r->left = t;
    r->level++;
    return r;
}

// Inserts node n (not yet in the tree) and returns the new root.
static value_node_t *tree_insert(value_node_t *t, value_node_t *n) {
    if (t == nullptr) return n;
    if (std::strcmp(n->value->name, t->value->name) < 0)
        t->left = tree_insert(t->left, n);
    else
        t->right = tree_insert(t->right, n);
    return tree_split(tree_skew(t));
}

// Position stored with the value's text, or -1.
static int tree_find(const value_node_t *t, const symbol_t *value) {
    while (t != nullptr) {
        // Interned texts are equal exactly when the pointers are: the cheap test comes first.
        if (t->value == value) return t->position;
        int c = std::strcmp(value->name, t->value->name);
        if (c == 0) return t->position;
        t = c < 0 ? t->left : t->right;
    }
    return -1;
}

static void free_tree(value_node_t *t) {
    if (t == nullptr) return;
    free_tree(t->left);
    free_tree(t->right);
    safe_free(t);
}

// ---- tables

static void free_attr_parts(attr_def_t *a) {
    free_vec(a->values);
    free_tree(a->value_tree);
    a->values = nullptr;
    a->value_tree = nullptr;
}

// Creates the tables on first use and empties them otherwise; symbol kinds stay as they are.
static void empty_tables() {
    if (Names == nullptr) Names = new_vec(sizeof(attr_def_t), 4);
    if (Classes == nullptr) Classes = new_vec(sizeof(atom_t), 4);
    for (int i = 0; i < vmax(Names); i++) free_attr_parts(vref(attr_def_t, Names, i));
    vdrop(Names, vmax(Names));
    vdrop(Classes, vmax(Classes));
}

static void forget_kind(symbol_t *s, int kind) {
    if (s != nullptr && s->type == kind) {
        s->type = SYM_UNDEFINED;
        s->indx = -1;
    }
}

void reset_names() {
    if (Names != nullptr) {
        for (int i = 0; i < vmax(Names); i++) {
            attr_def_t *a = vref(attr_def_t, Names, i);
            forget_kind(a->symbol, SYM_ATTRIBUTE);
            if (a->values != nullptr)
                for (int j = 0; j < vmax(a->values); j++)
                    forget_kind(*vref(symbol_t *, a->values, j), SYM_VALUE);
            free_attr_parts(a);
        }
    }
    if (Classes != nullptr)
        for (int i = 0; i < vmax(Classes); i++) forget_kind(vref(atom_t, Classes, i)->sym, SYM_CLASS);
    free_vec(Names);
    free_vec(Classes);
    free_vec(Misused_symbols);
    Names = Classes = Misused_symbols = nullptr;
    Names_complete = 0;
    Value_count = 0;
}

int add_attribute(symbol_t *name, int type) {
    assert(name != nullptr && type >= ATTR_UNKNOWN && type <= ATTR_IGNORE);
    if (Names == nullptr) empty_tables();
    int number = vmax(Names);
    attr_def_t a = {};
    a.symbol = name;
    a.type = type;
    a.values = new_vec(sizeof(symbol_t *), 4);
    name->type = SYM_ATTRIBUTE;
    name->indx = number;
    vpush(Names, &a);
    return number;
}

// A symbol met as a value while it already names something else. Each is reported once; the
// report ends the run, since a name that means two things makes every later count doubtful.
static void report_misused(symbol_t *s) {
    assert(s->type >= 0 && s->type < SYM_KIND_COUNT);
    if (Misused_symbols == nullptr) Misused_symbols = new_vec(sizeof(symbol_t), 4);
    if (vmember(Misused_symbols, s)) return;
    vpush(Misused_symbols, s);
    if (vmax(Misused_symbols) > MAX_MISUSED) fatal_error("too many over-used symbols");
    fatal_error("symbol '%s' is used as type 'attribute value' and also as type '%s'", s->name,
                Symbol_kind_names[s->type]);
}

void add_attr_value(int attr, symbol_t *value) {
    attr_def_t *a = attr_def(attr);
    if (value == nullptr) {
        report_error_at("symbolic attribute %s has continuous value", a->symbol->name);
        return;
    }
    if (value->type == SYM_UNDEFINED) {
        // Value symbols are shared by all attributes and keep the number they get first.
        value->type = SYM_VALUE;
        value->indx = Value_count++;
    } else if (value->type != SYM_VALUE) {
        report_misused(value);
        return;
    }
    if (tree_find(a->value_tree, value) >= 0) return;
    // Records made by hand (the data loader's inferred attributes) may come without a vector.
    if (a->values == nullptr) a->values = new_vec(sizeof(symbol_t *), 4);
    value_node_t *n = static_cast<value_node_t *>(checked_calloc(1, sizeof(value_node_t)));
    *n = value_node_t{
        .value = value, .position = vmax(a->values), .left = nullptr, .right = nullptr, .level = 1};
    a->value_tree = tree_insert(a->value_tree, n);
    vpush(a->values, &value);
}

int attr_value_position(int attr, const symbol_t *value) {
    assert(value != nullptr);
    return tree_find(attr_def(attr)->value_tree, value);
}

// Whether cls is in Classes. Every class symbol carries its position (the last one, for a class
// the names file lists twice), so a symbol is looked up in one step: data that bring a new class
// on every line would otherwise search the whole list each time. A symbol that is not of kind
// class now but is in the list (a class that a grammar rule made a nonterminal since) is found
// by the search; a new symbol, of kind undefined, never needs one.
static int is_class(atom_t cls) {
    const symbol_t *s = cls.sym;
    if (s == nullptr || (s->type != SYM_CLASS && s->type != SYM_UNDEFINED)) return vmember(Classes, &cls);
    return s->type == SYM_CLASS && s->indx >= 0 && s->indx < vmax(Classes) &&
           vref(atom_t, Classes, s->indx)->sym == s;
}

void add_class(atom_t cls) {
    if (Classes == nullptr) empty_tables();
    if (is_class(cls)) return;
    // A value (or attribute, operator, ...) given as a class would lose its kind and number while
    // the tables still hold it: the same conflict as a class met as a value, which ends the run
    // the same way. The missing-value marker may stand as a class, as it always could.
    if (cls.sym != nullptr && cls.sym->type == SYM_VALUE)
        fatal_error("symbol '%s' is used as type 'attribute value' and also as type '%s'", cls.sym->name,
                    Symbol_kind_names[SYM_CLASS]);
    if (cls.sym != nullptr && cls.sym->type != SYM_UNDEFINED && cls.sym->type != SYM_CLASS &&
        cls.sym->type != SYM_MISSING)
        fatal_error("symbol '%s' is used as type '%s' and also as type '%s'", cls.sym->name,
                    Symbol_kind_names[cls.sym->type], Symbol_kind_names[SYM_CLASS]);
    if (cls.sym != nullptr) {
        cls.sym->type = SYM_CLASS;
        cls.sym->indx = vmax(Classes);
    }
    vpush(Classes, &cls);
}

int drop_missing_class(int first) {
    symbol_t *q = find_symbol("?");
    if (q == nullptr || q->type != SYM_CLASS || Classes == nullptr || q->indx < first) return 0;
    int at = q->indx;
    assert(at >= 0 && at < vmax(Classes) && vref(atom_t, Classes, at)->sym == q);
    atom_t *c = static_cast<atom_t *>(Classes->data);
    for (int k = at; k + 1 < vmax(Classes); k++) {
        c[k] = c[k + 1];
        if (c[k].sym != nullptr) c[k].sym->indx = k;
    }
    vdrop(Classes, 1);
    q->type = SYM_MISSING;  // as load_names gives it
    q->indx = -1;
    return 1;
}

// ---- the names file

// Class line: classes separated by "," and ended by "."; t is its first token.
static void read_class_line(atom_t t) {
    for (;;) {
        if (t.sym == nullptr) {
            report_error_at("class %d is not a symbol", vmax(Classes));
        } else {
            atom_t cls = symbol_atom(t.sym);
            vpush(Classes, &cls);  // no test for repeats: a class written twice takes two places
        }
        t = next_token_req();
        if (t.sym == punctuation().period) break;
        expect_token(t, punctuation().comma);
        t = next_token_req();
    }
    for (int i = 0; i < vmax(Classes); i++) {
        symbol_t *s = vref(atom_t, Classes, i)->sym;
        s->type = SYM_CLASS;
        s->indx = i;
    }
}

// The name an attribute gets when its own cannot be used: "a<" inner ">".
static symbol_t *substitute_name(const char *inner) {
    size_t len = std::strlen(inner);
    char *text = static_cast<char *>(checked_calloc(len + 4, 1));
    std::memcpy(text, "a<", 2);
    std::memcpy(text + 2, inner, len);
    std::memcpy(text + 2 + len, ">", 2);
    symbol_t *s = intern_symbol(text);
    safe_free(text);
    return s;
}

// One declaration, t being the attribute's name:
//   name ":" [suppressed] ["<" group ">"] (continuous | symbolic | set | ignore | value, ...) "."
static void read_declaration(atom_t t) {
    int number = vmax(Names);
    symbol_t *name = t.sym;
    if (name == nullptr) {
        report_error_at("attribute name %d is not a symbol", number);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", number);
        name = substitute_name(digits);
    } else if (name->type != SYM_UNDEFINED) {
        report_error_at("attribute %d also used as class or operator name", number);
        name = substitute_name(name->name);
    }
    int attr = add_attribute(name, ATTR_UNKNOWN);
    attr_def_t *a = attr_def(attr);

    expect_token(next_token_req(), punctuation().colon);
    t = next_token_req();
    if (t.sym == Kw_suppressed) {
        a->suppressed = 1;
        t = next_token_req();
    }
    if (t.sym == Kw_less) {
        a->group = next_token_req().sym;
        expect_token(next_token_req(), Kw_greater);
        t = next_token_req();
    }

    struct keyword_type {
        symbol_t *keyword;
        int type, discrete;
    };
    const keyword_type types[] = {{Kw_continuous, ATTR_CONTINUOUS, 1},
                                  {Kw_symbolic, ATTR_SYMBOLIC, 1},
                                  {Kw_set, ATTR_SET, 0},
                                  {Kw_ignore, ATTR_IGNORE, 0}};
    for (const keyword_type &k : types) {
        if (t.sym == k.keyword) {
            a->type = k.type;
            a->discrete = k.discrete;
            expect_token(next_token_req(), punctuation().period);
            return;
        }
    }

    a->type = ATTR_SYMBOLIC;
    a->discrete = 1;
    add_attr_value(attr, symbol_of_atom(t));
    for (;;) {
        t = next_token_req();
        if (t.sym == punctuation().period) break;
        expect_token(t, punctuation().comma);
        add_attr_value(attr, symbol_of_atom(next_token_req()));
    }
}

int load_names(const char *path) {
    assert(path != nullptr);
    intern_keywords();
    intern_symbol("?")->type = SYM_MISSING;
    empty_tables();
    if (!open_scanner(path)) {
        report_warning("can't open names file %s", path);
        return 0;
    }
    atom_t t;
    int have = next_token(&t);
    if (have) {
        read_class_line(t);
        while (next_token(&t)) read_declaration(t);
    }
    if (!close_scanner()) {
        // Half a names file would fix a wrong attribute count: the data define the names instead.
        report_warning("can't open names file %s", path);
        reset_names();
        empty_tables();
        return 0;
    }
    if (!have) return 0;  // an empty file: the data define the names, without a word
    Names_complete = 1;
    return 1;
}

// ---- statistics

static int compare_doubles(const void *x, const void *y) {
    double a = *static_cast<const double *>(x), b = *static_cast<const double *>(y);
    return a < b ? -1 : a > b ? 1 : 0;
}

// Value of attr in example i when it is a number, else null.
static const double *number_of(const vec_t *dataset, int i, int attr) {
    const example_t *e = vref(example_t, dataset, i);
    const aval_t *v = example_value(e, attr);
    return v->kind == AV_NUMBER ? &v->u.num : nullptr;
}

int count_attr_values(int attr, const vec_t *dataset) {
    const attr_def_t *a = attr_def(attr);
    if (a->type == ATTR_SYMBOLIC || a->type == ATTR_SET) return a->values != nullptr ? vmax(a->values) : 0;
    if (dataset == nullptr) return 0;
    if (values_ranked(dataset)) return value_rank_count(attr);
    size_t n = 0;
    for (int i = 0; i < vmax(dataset); i++)
        if (number_of(dataset, i, attr) != nullptr) n++;
    if (n == 0) return 0;
    double *xs = static_cast<double *>(checked_calloc(n, sizeof(double)));
    size_t k = 0;
    for (int i = 0; i < vmax(dataset); i++)
        if (const double *x = number_of(dataset, i, attr)) xs[k++] = *x;
    sort_items(xs, n, sizeof(double), compare_doubles);
    int distinct = 1;
    for (size_t j = 1; j < n; j++)
        if (xs[j] != xs[j - 1]) distinct++;
    safe_free(xs);
    return distinct;
}

// Sums of one continuous attribute while attr_stats walks the examples.
struct moments_t {
    attr_def_t *def;
    int attr;
    int n;            // known values so far
    double sum;       // of the known values
    double squares;   // of their squared deviations from the mean (second pass)
    double min, max;  // valid when n > 0
};

// The values of example i, of which attribute `highest` must be one.
static const aval_t *values_of(const vec_t *dataset, int i, int highest) {
    const example_t *e = vref(example_t, dataset, i);
    return vref(aval_t, e->inst, highest) - highest;
}

void attr_stats(const vec_t *dataset) {
    int examples = dataset != nullptr ? vmax(dataset) : 0;
    int count = 0;
    for (int attr = 0; attr < attr_count(); attr++)
        if (attr_def(attr)->type == ATTR_CONTINUOUS) count++;
    if (count == 0) return;
    moments_t *m = static_cast<moments_t *>(checked_calloc(static_cast<size_t>(count), sizeof(moments_t)));
    int k = 0;
    for (int attr = 0; attr < attr_count(); attr++) {
        if (attr_def(attr)->type != ATTR_CONTINUOUS) continue;
        m[k].def = attr_def(attr);  // the sums start at zero, as checked_calloc leaves them
        m[k++].attr = attr;
    }
    int highest = m[count - 1].attr;

    // Each pass touches every example once for all the attributes together, but each
    // attribute's sums still run in example order, so the results are those of the formula
    // mean = sum(x)/n, stdev = sqrt(sum((x-mean)^2)/(n-1)) taken one attribute at a time.
    for (int i = 0; i < examples; i++) {
        const aval_t *v = values_of(dataset, i, highest);
        for (k = 0; k < count; k++) {
            const aval_t *x = &v[m[k].attr];
            if (x->kind != AV_NUMBER) continue;
            moments_t *s = &m[k];
            if (s->n == 0 || x->u.num < s->min) s->min = x->u.num;
            if (s->n == 0 || x->u.num > s->max) s->max = x->u.num;
            s->sum += x->u.num;
            s->n++;
        }
    }
    int deviations = 0;  // attributes with the two values a sample deviation needs
    for (k = 0; k < count; k++) {
        attr_def_t *a = m[k].def;
        // min and max start at the first known value; with none they keep their old values.
        if (m[k].n > 0) {
            a->min_value = m[k].min;
            a->max_value = m[k].max;
        }
        a->mean = m[k].n > 0 ? m[k].sum / m[k].n : 0;
        if (m[k].n >= 2) deviations++;
    }
    if (deviations > 0) {
        for (int i = 0; i < examples; i++) {
            const aval_t *v = values_of(dataset, i, highest);
            for (k = 0; k < count; k++) {
                const aval_t *x = &v[m[k].attr];
                if (x->kind != AV_NUMBER || m[k].n < 2) continue;
                double d = x->u.num - m[k].def->mean;
                m[k].squares += d * d;
            }
        }
    }
    for (k = 0; k < count; k++) {
        // The sample deviation needs two values; with fewer it would be 0/0, so the same
        // neutral 1 stands in as for an attribute with no known value.
        m[k].def->stdev = m[k].n < 2 ? 1 : std::sqrt(m[k].squares / (m[k].n - 1));
    }
    safe_free(m);
}

// ---- printing

void print_names() {
    if (Names == nullptr) {
        std::fputs("<attributes undefined>", Out);
        return;
    }
    int classes = Classes != nullptr ? vmax(Classes) : 0;
    for (int i = 0; i < classes; i++) {
        if (i > 0) std::fputc(',', Out);
        print_atom(Out, *vref(atom_t, Classes, i));
    }
    if (classes > 0) std::fputs(".\n", Out);
    for (int attr = 0; attr < vmax(Names); attr++) {
        const attr_def_t *a = attr_def(attr);
        print_symbol(Out, a->symbol);
        std::fputs(":\t", Out);
        int n = a->values != nullptr ? vmax(a->values) : 0;
        switch (a->type) {
        case ATTR_CONTINUOUS:
            std::fputs("continuous.\n", Out);
            break;
        case ATTR_SET:
            std::fputs("set.\n", Out);
            break;
        case ATTR_UNKNOWN:
            std::fputs("unknown.\n", Out);
            break;
        case ATTR_IGNORE:
            std::fputs(" ???\n", Out);
            break;
        case ATTR_SYMBOLIC:
            // Read back, a list of fewer than two values would not declare the same attribute.
            if (n == 0) {
                std::fputs("dummy_value1, dummy_value2.\n", Out);
            } else if (n == 1) {
                print_symbol(Out, *vref(symbol_t *, a->values, 0));
                std::fputs(", dummy_value.\n", Out);
            } else {
                for (int j = 0; j < n; j++) {
                    if (j > 0) std::fputs(", ", Out);
                    print_symbol(Out, *vref(symbol_t *, a->values, j));
                }
                std::fputs(".\n", Out);
            }
            break;
        default:
            assert(false && "attribute type out of range");
        }
    }
}

// ---- accessors

attr_def_t *attr_def(int attr) {
    assert(Names != nullptr && attr >= 0 && attr < vmax(Names));
    return vref(attr_def_t, Names, attr);
}
const char *attr_name(int attr) { return attr_def(attr)->symbol->name; }
const vec_t *loaded_classes() { return Classes; }
int loaded_class_count() { return Classes != nullptr ? vmax(Classes) : 0; }
int names_loaded() { return Names != nullptr; }
int value_count() { return Value_count; }
int names_complete() { return Names_complete; }
void mark_names_complete() { Names_complete = 1; }
int misused_symbol_count() { return Misused_symbols != nullptr ? vmax(Misused_symbols) : 0; }

int attr_count() { return Names != nullptr ? vmax(Names) : 0; }
int attr_is_symbolic(int attr) { return attr_def(attr)->type == ATTR_SYMBOLIC; }
int attr_is_continuous(int attr) { return attr_def(attr)->type == ATTR_CONTINUOUS; }
int attr_is_set(int attr) { return attr_def(attr)->type == ATTR_SET; }
int attr_is_ignore(int attr) { return attr_def(attr)->type == ATTR_IGNORE; }
int attr_is_suppressed(int attr) { return attr_def(attr)->suppressed; }
int attr_is_discrete(int attr) { return attr_def(attr)->discrete; }
symbol_t *attr_group(int attr) { return attr_def(attr)->group; }
