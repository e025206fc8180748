// loader.cpp -- the data line syntax, the checks against Names, and the writer.
// Loading is on the path of every run and data sets reach millions of lines, so each line is
// read into one scratch record and the dataset receives a copy whose inst vector is sized
// exactly: one header and one block of aval_t per example, no growth slack.
#include "data/loader.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/scanner.h"
#include "core/settings.h"
#include "core/threads.h"
#include "data/bags.h"
#include "data/names.h"
#include "data/value_ranks.h"

// The scratch inst vector of the example being read, and the members of the set being read.
static vec_t *Scratch_inst = nullptr;
static vec_t *Scratch_members = nullptr;

static int is_symbol(atom_t t, const symbol_t *s) { return t.sym == s; }

// Next token of a field that runs up to the next ",". At the end of input the field is over:
// next_token_req reports it and yields its "." as usual, and 0 tells the caller to stop. Without
// this a set or ignore field cut off by the end of the file would swallow one supplied "."
// after another until the error limit ended the run.
static int next_field_token(atom_t *t) {
    if (next_token(t)) return 1;
    *t = next_token_req();
    return 0;
}

static vec_t *empty_scratch(vec_t **scratch, int item_sz, int capacity) {
    if (*scratch == nullptr) *scratch = new_vec(item_sz, capacity);
    (*scratch)->max = 0;
    return *scratch;
}

// Appends v to the scratch inst vector: a plain store while there is room, which after the
// first lines there always is.
static inline void push_value(vec_t *inst, const aval_t *v) {
    if (inst->max < inst->alloc)
        static_cast<aval_t *>(inst->data)[inst->max++] = *v;
    else
        vpush(inst, v);
}

// Reports that t is not the "," ending a field (the test comes first: this runs per field).
static inline void expect_comma(atom_t t) {
    if (!is_symbol(t, punctuation().comma)) expect_token(t, punctuation().comma);
}

// A set value: `first` (when not null), then the members from *t up to (not including) the next
// "," or ".", in an exactly sized vector; *t is left on that token (or on the "." supplied at the
// end of input). A period ends the example, so it is never a member: one taken in would be a
// set member that is no value, which the symbol searches cannot count.
static vec_t *read_set_members(symbol_t *first, atom_t *t) {
    vec_t *members = empty_scratch(&Scratch_members, sizeof(symbol_t *), 16);
    if (first != nullptr) vpush(members, &first);
    while (!is_symbol(*t, punctuation().comma) && !is_symbol(*t, punctuation().period)) {
        symbol_t *s = symbol_of_atom(*t);
        vpush(members, &s);
        if (!next_field_token(t)) break;
    }
    return vcopy(new_vec(sizeof(symbol_t *), vmax(members)), members);
}

// The bag number at the start of a line, with *t the line's first token; *t is left on the
// token after the bag field. Without bags (a single-instance file) there is no bag field:
// examples are numbered in reading order across every file of the run.
static int read_bag_number(atom_t *t, int bags) {
    if (!bags) {
        return next_natex();
    }
    int bag = 0;
    if (t->sym != nullptr) {
        report_error_at("value of first MIP-field should be continuous");
    } else {
        double x = std::trunc(t->num);
        // Bag numbers index per-bag arrays: a negative or huge one would index outside them.
        if (x >= 0 && x <= MAX_BAG_NUMBER)
            bag = static_cast<int>(x);
        else
            report_error_at("bag number %g out of range", t->num);
    }
    note_file_bag_number(bag);
    *t = next_token_req();
    expect_token(*t, punctuation().comma);
    *t = next_token_req();
    return bag;
}

// With *t on the token after the class: the optional ": weight".
static void read_weight(example_t *e, atom_t *t) {
    if (!is_symbol(*t, punctuation().colon)) return;
    *t = next_token_req();
    if (t->sym == nullptr) {
        e->weight = t->num;
    } else {
        report_error_at("weight must be numeric");
        e->weight = 0;
    }
    *t = next_token_req();
}

// 1 for a number the learner can compare; for one that overflowed to infinity (1e309), a
// positioned warning and 0: the value is taken as unknown, or a rule could test "x >= inf".
static int usable_number(double x, int field) {
    if (!std::isinf(x)) return 1;
    report_warning("%s:%d: value of field %d is too large: taken as unknown", Scan_name, Scan_line, field);
    return 0;
}

// Reads one example whose first token is `first` from the open scanner, every attribute type
// being known (names_complete()), its bag number first when the file has bags. The result's inst
// is the loader's scratch vector, valid until the next read; its set values own their member
// vectors (free_example_values).
static example_t read_example(atom_t first, int bags) {
    assert(names_loaded());
    example_t e = {};
    e.weight = 1.0;
    atom_t t = first;
    e.natex_index = read_bag_number(&t, bags);
    int n = attr_count();
    vec_t *inst = empty_scratch(&Scratch_inst, sizeof(aval_t), n > 4 ? n : 4);
    // Reading a line changes no attribute record, so one checked pointer serves every field.
    const attr_def_t *defs = n > 0 ? attr_def(0) : nullptr;
    for (int a = 0; a < n; a++) {
        aval_t v = {};
        int type = defs[a].type;
        if (type == ATTR_IGNORE) {
            while (!is_symbol(t, punctuation().comma))
                if (!next_field_token(&t)) break;
        } else if (is_symbol(t, punctuation().question)) {
            t = next_token_req();
        } else if (type == ATTR_CONTINUOUS) {
            v.kind = AV_NUMBER;
            if (t.sym == nullptr) {
                v.u.num = t.num;
                if (!usable_number(t.num, a)) v = aval_t{};
            } else {
                report_error_at("value of field %d should be continuous", a);
                v.u.num = 0;
            }
            t = next_token_req();
        } else if (type == ATTR_SYMBOLIC) {
            v.kind = AV_SYMBOL;
            v.u.sym = symbol_of_atom(t);
            t = next_token_req();
        } else {  // a set, or a type not yet known
            v.kind = AV_SET;
            v.u.set = read_set_members(nullptr, &t);
        }
        expect_comma(t);
        push_value(inst, &v);
        t = next_token_req();
    }
    e.inst = inst;
    e.cls = t;
    t = next_token_req();
    read_weight(&e, &t);
    if (!is_symbol(t, punctuation().period)) {
        // Matched as it stands by scripts and the tests, its spacing around "..." included.
        report_error_at("example doesn't end with period ...scanning for period");
        while (next_token(&t) && !is_symbol(t, punctuation().period)) {
        }
        report_error("scanned to line %d", Scan_line);
    }
    return e;
}

// The same while some attribute types are unknown: the kind of each value comes from its tokens.
static example_t read_example_untyped(atom_t first, int bags) {
    example_t e = {};
    e.weight = 1.0;
    atom_t t = first;
    e.natex_index = read_bag_number(&t, bags);
    vec_t *inst = empty_scratch(&Scratch_inst, sizeof(aval_t), 4);
    aval_t v;
    for (;;) {
        v = aval_t{};
        if (is_symbol(t, punctuation().question)) {
            t = next_token_req();
        } else if (t.sym != nullptr) {
            symbol_t *s = t.sym;
            t = next_token_req();
            if (is_symbol(t, punctuation().comma) || is_symbol(t, punctuation().period) ||
                is_symbol(t, punctuation().colon)) {
                v.kind = AV_SYMBOL;
                v.u.sym = s;
            } else {
                // Two tokens before the ",": a set, s being its first member.
                v.kind = AV_SET;
                v.u.set = read_set_members(s, &t);
            }
        } else {
            if (usable_number(t.num, vmax(inst))) {
                v.kind = AV_NUMBER;
                v.u.num = t.num;
            }
            t = next_token_req();
        }
        if (is_symbol(t, punctuation().period) || is_symbol(t, punctuation().colon)) break;  // v is the class
        expect_comma(t);
        t = next_token_req();
        push_value(inst, &v);
    }
    e.inst = inst;
    if (v.kind == AV_SYMBOL) {
        e.cls = symbol_atom(v.u.sym);
    } else {
        report_error_at("class must be symbolic");
        if (v.kind == AV_SET) free_vec(v.u.set);
        e.cls = symbol_atom(punctuation().question);
    }
    read_weight(&e, &t);
    expect_token(t, punctuation().period);
    return e;
}

// ---------------------------------------------------------------------------------------------
// Checking

// One attribute per field of e, named a1, a2 ... and typed by the field's kind (unknown when
// missing). The names are declared as attributes, as a names file would, so that a grammar
// file can refer to them.
static void create_attributes(const example_t *e) {
    for (int i = 0; i < vmax(e->inst); i++) {
        char name[24];
        std::snprintf(name, sizeof name, "a%d", i + 1);
        int type = example_value(e, i)->kind;
        int a = add_attribute(intern_symbol(name), type);
        attr_def(a)->discrete = type == ATTR_SYMBOLIC || type == ATTR_CONTINUOUS;
    }
}

// The (attribute, value) pairs registered during the load in progress. add_attr_value finds a
// known value by walking the attribute's tree, once for every symbolic value of every line;
// this set answers for a pair already registered in one probe. Open addressing on the symbol
// pointer, at most half full. Only valid while Loading: between loads Names may be refilled.
struct seen_value_t {
    const symbol_t *sym;  // null: free slot
    int attr;
};
static seen_value_t *Seen = nullptr;
static size_t Seen_size = 0;   // slots, a power of two
static size_t Seen_count = 0;  // slots in use
static int Loading = 0;

static size_t seen_slot(const symbol_t *s, int attr) {
    // One value symbol is often shared by many attributes: both halves must reach the low bits.
    uint64_t h = (reinterpret_cast<uintptr_t>(s) >> 4) + static_cast<uint64_t>(attr) * 0x9e3779b97f4a7c15u;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9u;
    h ^= h >> 32;
    return static_cast<size_t>(h) & (Seen_size - 1);
}

static int seen_contains(const symbol_t *s, int attr) {
    if (Seen_count == 0) return 0;
    for (size_t i = seen_slot(s, attr);; i = (i + 1) & (Seen_size - 1)) {
        if (Seen[i].sym == nullptr) return 0;
        if (Seen[i].sym == s && Seen[i].attr == attr) return 1;
    }
}

static void seen_insert(const symbol_t *s, int attr) {
    if (2 * (Seen_count + 1) > Seen_size) {
        seen_value_t *old = Seen;
        size_t old_size = Seen_size;
        Seen_size = old_size == 0 ? 1024 : 2 * old_size;
        Seen = static_cast<seen_value_t *>(checked_calloc(Seen_size, sizeof(seen_value_t)));
        Seen_count = 0;
        for (size_t i = 0; i < old_size; i++)
            if (old[i].sym != nullptr) seen_insert(old[i].sym, old[i].attr);
        safe_free(old);
    }
    size_t i = seen_slot(s, attr);
    while (Seen[i].sym != nullptr) i = (i + 1) & (Seen_size - 1);
    Seen[i] = seen_value_t{.sym = s, .attr = attr};
    Seen_count++;
}

static void seen_clear() {
    if (Seen != nullptr) std::memset(Seen, 0, Seen_size * sizeof(seen_value_t));
    Seen_count = 0;
}

static void register_value(int attr, symbol_t *s) {
    if (!Loading) {
        add_attr_value(attr, s);
        return;
    }
    // A symbol that has taken another kind since must still reach add_attr_value's report.
    if (s->type == SYM_VALUE && seen_contains(s, attr)) return;
    add_attr_value(attr, s);
    if (s->type == SYM_VALUE) seen_insert(s, attr);
}

int check_example(example_t *e) {
    int fields = vmax(e->inst);
    if (attr_count() == 0) create_attributes(e);
    // A line that is only a class creates no attribute. Kept, it would leave Names null with
    // Names_complete set, or stand beside later examples with fewer fields than attributes.
    if (attr_count() == 0) {
        report_error_at("too few fields in example");
        return 0;
    }
    int n = attr_count();
    if (n < fields) {
        report_error_at("too many fields in example");
        return 0;
    }
    if (n > fields) {
        report_error_at("too few fields in example");
        return 0;
    }
    int untyped = 0;
    // Registering values changes no attribute record or field count: checked pointers to the
    // first of each serve the whole line.
    attr_def_t *defs = attr_def(0);
    aval_t *values = example_value(e, 0);
    for (int a = 0; a < n; a++) {
        attr_def_t *d = &defs[a];
        if (d->type == ATTR_IGNORE) continue;
        aval_t *v = &values[a];
        if (d->type == ATTR_UNKNOWN) {
            if (v->kind == AV_MISSING) {
                untyped = 1;
                continue;
            }
            // The first known value gives the type, and is registered like every later one:
            // a value left out here would be missing from the attribute's values and keep
            // its symbol unnumbered.
            d->type = v->kind;
            d->discrete = d->type != ATTR_SET;
        }
        if (v->kind == AV_MISSING) continue;
        if (v->kind != d->type) {
            report_error_at("field %d is wrong type (%d, should be %d)", a, v->kind, d->type);
            // The example stays, but a value of another kind would be read as this type's
            // field of the union downstream: it becomes missing.
            if (v->kind == AV_SET) free_vec(v->u.set);
            *v = aval_t{};
            continue;
        }
        if (v->kind == AV_SYMBOL) {
            register_value(a, v->u.sym);
        } else if (v->kind == AV_SET) {
            for (int i = 0; i < vmax(v->u.set); i++) register_value(a, *vref(symbol_t *, v->u.set, i));
        } else if (std::fabs(v->u.num - std::trunc(v->u.num)) > 0.00001) {
            d->discrete = 0;
        }
    }
    if (!untyped) mark_names_complete();
    if (e->cls.sym != nullptr) add_class(e->cls);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Bags of one class

// The class of the first instance of every bag of the multiple-instance file being loaded, by
// the file's bag number. A bag enters the counts with its first instance's class and leaves
// them with the class of the instance a rule covers, so a bag whose instances disagree would
// make counts and error rates negative: every instance carries the first one's class instead.
// Open addressing on the bag number, at most half full; emptied at the start of every load.
struct bag_class_t {
    int bag;
    int used;    // 0: free slot
    int warned;  // the bag's mixing has been reported
    atom_t cls;  // the first instance's class
};
static bag_class_t *Bag_classes = nullptr;
static size_t Bag_classes_size = 0;   // slots, a power of two
static size_t Bag_classes_count = 0;  // slots in use

static size_t bag_class_slot(int bag) {
    uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(bag)) * 0x9e3779b97f4a7c15u;
    return static_cast<size_t>(h >> 32) & (Bag_classes_size - 1);
}

// The slot of bag: its own, or the free one it is to take.
static bag_class_t *bag_class_entry(int bag) {
    size_t i = bag_class_slot(bag);
    while (Bag_classes[i].used && Bag_classes[i].bag != bag) i = (i + 1) & (Bag_classes_size - 1);
    return &Bag_classes[i];
}

static void grow_bag_classes() {
    bag_class_t *old = Bag_classes;
    size_t old_size = Bag_classes_size;
    Bag_classes_size = old_size == 0 ? 1024 : 2 * old_size;
    Bag_classes = static_cast<bag_class_t *>(checked_calloc(Bag_classes_size, sizeof(bag_class_t)));
    for (size_t i = 0; i < old_size; i++)
        if (old[i].used) *bag_class_entry(old[i].bag) = old[i];
    safe_free(old);
}

static void clear_bag_classes() {
    if (Bag_classes != nullptr) std::memset(Bag_classes, 0, Bag_classes_size * sizeof(bag_class_t));
    Bag_classes_count = 0;
}

static int same_atom(atom_t a, atom_t b) { return a.sym == b.sym && (a.sym != nullptr || a.num == b.num); }

// Gives e, just read and kept, the class of its bag's first instance in this file, with a
// warning at the first line of the bag that disagrees.
static void keep_bag_class(example_t *e) {
    if (2 * (Bag_classes_count + 1) > Bag_classes_size) grow_bag_classes();
    bag_class_t *b = bag_class_entry(e->natex_index);
    if (!b->used) {
        *b = bag_class_t{.bag = e->natex_index, .used = 1, .warned = 0, .cls = e->cls};
        Bag_classes_count++;
        return;
    }
    if (same_atom(b->cls, e->cls)) return;
    if (!b->warned) {
        char number[32];
        if (b->cls.sym == nullptr) std::snprintf(number, sizeof number, "%g", b->cls.num);
        report_warning("%s:%d: bag %d mixes classes; its first instance's class %s stands for it", Scan_name,
                       Scan_line, e->natex_index, b->cls.sym != nullptr ? b->cls.sym->name : number);
        b->warned = 1;
    }
    e->cls = b->cls;
}

// ---------------------------------------------------------------------------------------------
// Datasets

void free_example_values(example_t *e) {
    if (e->inst == nullptr) return;
    aval_t *v = static_cast<aval_t *>(e->inst->data);
    for (int i = 0; i < vmax(e->inst); i++) {
        if (v[i].kind != AV_SET) continue;
        free_vec(v[i].u.set);
        v[i] = aval_t{};
    }
}

// ---------------------------------------------------------------------------------------------
// Examples built where their tokens were read

// With the file read ahead in pieces, the thread that read a piece also builds the examples
// whose tokens it holds whole, as long as read_example would read them without a report, a
// new symbol or a look at anything but Names: every attribute continuous or symbolic, each
// field one known symbol, "?" or a usable number, then ",", and a class that is a number or a
// symbol other than punctuation, an optional ": number" and ".". Such an example begins at the
// first token of its piece or after the "." of one before it. The loading takes one when it
// is at the very token where the example begins, and reads every other from the tokens: the
// examples, their order and every report are those of the loading one token at a time.
struct built_example_t {
    int first;    // its first token in the piece
    int tokens;   // how many it takes
    int values;   // where its values start in the piece's
    example_t e;  // inst null; natex_index: the bag number with bags
};
static_assert(std::is_trivially_copyable_v<built_example_t>);

struct built_piece_t {
    vec_t *examples;  // built_example_t, in token order
    vec_t *values;    // aval_t: theirs, attrs of them each
    int taken;        // those looked at by the loading
};

struct builder_t {
    int active;  // Names were complete, of continuous and symbolic attributes only, at the block
    int bags;
    int attrs;
    const int *types;  // of each attribute
    built_piece_t *pieces;
    punctuation_t marks;
};

static int is_token_symbol(const read_token_t *t, const symbol_t *s) {
    return t->kind == RT_SYMBOL && t->u.sym == s;
}

// A symbol that is no punctuation of the data syntax.
static int plain_symbol(const builder_t *b, const read_token_t *t) {
    return t->kind == RT_SYMBOL && t->u.sym != b->marks.comma && t->u.sym != b->marks.period &&
           t->u.sym != b->marks.colon && t->u.sym != b->marks.question;
}

// The example that tokens t[0 .. count) begin with, into *e with its values in v (attrs of them):
// the tokens it takes, or 0 when read_example would have more to do than build it.
static int build_example(const builder_t *b, const read_token_t *t, int count, example_t *e, aval_t *v) {
    int j = 0;
    *e = example_t{};
    e->weight = 1.0;
    if (b->bags) {
        if (count < 2 || t[0].kind != RT_NUMBER || !is_token_symbol(&t[1], b->marks.comma)) return 0;
        double x = std::trunc(t[0].u.num);
        if (!(x >= 0 && x <= MAX_BAG_NUMBER)) return 0;
        e->natex_index = static_cast<int>(x);
        j = 2;
    }
    for (int a = 0; a < b->attrs; a++, j += 2) {
        if (j + 1 >= count || !is_token_symbol(&t[j + 1], b->marks.comma)) return 0;
        v[a] = aval_t{};
        if (is_token_symbol(&t[j], b->marks.question)) continue;
        if (b->types[a] == ATTR_CONTINUOUS) {
            if (t[j].kind != RT_NUMBER || std::isinf(t[j].u.num)) return 0;
            v[a].kind = AV_NUMBER;
            v[a].u.num = t[j].u.num;
        } else {
            if (!plain_symbol(b, &t[j])) return 0;
            v[a].kind = AV_SYMBOL;
            v[a].u.sym = t[j].u.sym;
        }
    }
    if (j >= count) return 0;
    if (t[j].kind == RT_NUMBER)
        e->cls = number_atom(t[j].u.num);
    else if (plain_symbol(b, &t[j]))
        e->cls = symbol_atom(t[j].u.sym);
    else
        return 0;
    j++;
    if (j < count && is_token_symbol(&t[j], b->marks.colon)) {
        if (j + 1 >= count || t[j + 1].kind != RT_NUMBER) return 0;
        e->weight = t[j + 1].u.num;
        j += 2;
    }
    if (j >= count || !is_token_symbol(&t[j], b->marks.period)) return 0;
    return j + 1;
}

// The piece hook: the examples of one piece, built on the thread that read it. Their values
// wait in the piece's own area; the loading copies them into blocks of their own, as it does
// the values it reads, so that every block comes from the loading's thread's heap (a pool
// thread's heap would add its slack to the run's peak).
static void build_piece(void *context, int index, const read_token_t *tokens, int count) {
    const builder_t *b = static_cast<const builder_t *>(context);
    built_piece_t *piece = &b->pieces[index];
    piece->examples->max = 0;
    piece->values->max = 0;
    piece->taken = 0;
    if (!b->active) return;
    for (int k = 0; k < count;) {
        // Room for one more example's values, which it takes when it is built.
        if (piece->values->alloc - piece->values->max < b->attrs) {
            vec_t *grown = new_vec(sizeof(aval_t), 2 * piece->values->alloc + b->attrs);
            vcopy(grown, piece->values);
            free_vec(piece->values);
            piece->values = grown;
        }
        vec_t *v = piece->values;
        built_example_t x = {.first = k, .tokens = 0, .values = 0, .e = {}};
        x.tokens = build_example(b, tokens + k, count - k, &x.e, static_cast<aval_t *>(v->data) + v->max);
        if (x.tokens > 0) {
            x.e.inst = nullptr;
            x.values = v->max;
            v->max += b->attrs;
            vpush(piece->examples, &x);
            k += x.tokens;
            continue;
        }
        // An example of another shape: the next may begin after its ".".
        while (k < count && !is_token_symbol(&tokens[k], b->marks.period)) k++;
        k++;
    }
}

// The example built for the next token when the loading is there, taken into *e (its bag or
// serial number given as read_bag_number gives it) with its tokens; 0 when there is none.
static int take_built_example(builder_t *b, example_t *e) {
    int index, token;
    if (!b->active || !scan_read_ahead_place(&index, &token)) return 0;
    built_piece_t *piece = &b->pieces[index];
    while (piece->taken < vmax(piece->examples) &&
           vref(built_example_t, piece->examples, piece->taken)->first < token)
        piece->taken++;
    if (piece->taken == vmax(piece->examples)) return 0;
    built_example_t *x = vref(built_example_t, piece->examples, piece->taken);
    if (x->first != token) return 0;
    piece->taken++;
    scan_skip_read_ahead(x->tokens);
    *e = x->e;
    vec_t *inst = new_vec_embedded(sizeof(aval_t), b->attrs);
    std::memcpy(inst->data, vref(aval_t, piece->values, x->values),
                static_cast<size_t>(b->attrs) * sizeof(aval_t));
    inst->max = b->attrs;
    e->inst = inst;
    if (b->bags)
        note_file_bag_number(e->natex_index);
    else
        e->natex_index = next_natex();
    return 1;
}

static void free_builder(builder_t *b, int pieces) {
    if (b->pieces == nullptr) return;
    for (int k = 0; k < pieces; k++) {
        free_vec(b->pieces[k].examples);
        free_vec(b->pieces[k].values);
    }
    safe_free(b->pieces);
    b->pieces = nullptr;
}

// Whether the examples can be built ahead: Names complete, of continuous and symbolic attributes.
static int builds_ahead() {
    if (!names_complete() || attr_count() == 0) return 0;
    for (int a = 0; a < attr_count(); a++)
        if (attr_def(a)->type != ATTR_CONTINUOUS && attr_def(a)->type != ATTR_SYMBOLIC) return 0;
    return 1;
}

// The threads a load takes at most: the loading's own thread, which takes every example in
// order, is what the others keep busy, and a few do that; more would each add their pieces to
// the run's peak, and a barrier to wake for every block on a busy machine.
constexpr int LOAD_THREADS = 8;

vec_t *load_data(const char *path, int bags, int threads) {
    thread_pool_t pool = new_thread_pool(threads);
    if (pool.threads > LOAD_THREADS) pool.threads = LOAD_THREADS;
    // The pieces' threads compare tokens with the punctuation: interned here, before they start.
    builder_t builder = {.active = builds_ahead(),
                         .bags = bags,
                         .attrs = attr_count(),
                         .types = nullptr,
                         .pieces = nullptr,
                         .marks = punctuation()};
    int *types = nullptr;
    if (builder.active && pool.threads > 1) {
        types = new_int_array(builder.attrs, 0);
        for (int a = 0; a < builder.attrs; a++) types[a] = attr_def(a)->type;
        builder.types = types;
        builder.pieces = static_cast<built_piece_t *>(
            checked_calloc(static_cast<size_t>(pool.threads), sizeof(built_piece_t)));
        for (int k = 0; k < pool.threads; k++) {
            builder.pieces[k].examples = new_vec(sizeof(built_example_t), 256);
            builder.pieces[k].values = new_vec(sizeof(aval_t), 256 * builder.attrs);
        }
    } else {
        builder.active = 0;
    }
    if (!open_scanner_split(path, &pool, builder.active ? build_piece : nullptr, &builder)) {
        free_builder(&builder, pool.threads);
        safe_free(types);
        return nullptr;
    }
    vec_t *dataset = new_vec(sizeof(example_t), 4);
    seen_clear();
    clear_bag_classes();
    Loading = 1;
    atom_t t;
    for (;;) {
        example_t e;
        int built = take_built_example(&builder, &e);
        if (!built) {
            if (!next_token(&t)) break;
            e = names_complete() ? read_example(t, bags) : read_example_untyped(t, bags);
        }
        // Forbidden instances are dropped before checking, so they register nothing.
        if (is_forbidden(&e) || !check_example(&e)) {
            free_example_values(&e);
            if (built) free_vec(e.inst);
            continue;
        }
        if (bags) keep_bag_class(&e);
        // The copy takes over the set member vectors of the scratch values (a built example has its block).
        if (!built) e.inst = vcopy(new_vec_embedded(sizeof(aval_t), vmax(e.inst)), e.inst);
        vpush(dataset, &e);
    }
    Loading = 0;
    int clean = close_scanner();
    stop_thread_pool(&pool);
    free_builder(&builder, pool.threads);
    safe_free(types);
    if (!clean) {
        // A read error cut the file short: its examples are not the file's, so there are none.
        free_dataset(dataset);
        return nullptr;
    }
    if (bags) number_bags(dataset);
    if (names_loaded()) attr_stats(dataset);
    return dataset;
}

void free_dataset(vec_t *dataset) {
    if (dataset == nullptr) return;
    forget_ranks_of(dataset);
    example_t *e = static_cast<example_t *>(dataset->data);
    for (int i = 0; i < vmax(dataset); i++) {
        free_example_values(&e[i]);
        free_vec(e[i].inst);
    }
    free_vec(dataset);
}

// ---------------------------------------------------------------------------------------------
// Writing

void write_value(FILE *stream, const aval_t *v) {
    switch (v->kind) {
    case AV_SYMBOL:
        print_symbol(stream, v->u.sym);
        break;
    case AV_NUMBER:
        std::fprintf(stream, "%g", v->u.num);
        break;
    case AV_MISSING:
        std::fputs("?", stream);
        break;
    case AV_SET:
        for (int i = 0; i < vmax(v->u.set); i++) {
            if (i > 0) std::fputc(' ', stream);
            print_symbol(stream, *vref(symbol_t *, v->u.set, i));
        }
        break;
    default:
        std::fputs("???", stream);
        break;
    }
}

void write_example(FILE *stream, const example_t *e, int bags) {
    if (bags) std::fprintf(stream, "%d,", bag_number(e->natex_index));
    for (int i = 0; i < vmax(e->inst); i++) {
        write_value(stream, example_value(e, i));
        std::fputc(',', stream);
    }
    print_atom(stream, e->cls);
    std::fputs(".\n", stream);
}

void write_dataset(FILE *stream, const vec_t *dataset, int bags) {
    if (dataset == nullptr) {
        std::fputs("<null dataset>\n", stream);
        return;
    }
    const example_t *e = static_cast<const example_t *>(dataset->data);
    for (int i = 0; i < vmax(dataset); i++) write_example(stream, &e[i], bags);
}
