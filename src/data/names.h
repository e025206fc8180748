// names.h -- the class and attribute tables, read from the names file.
// Names and Classes are process-wide: load_names refills them, and the data loader keeps
// adding the classes and values it sees (training and test files alike).
#pragma once
#include <type_traits>

#include "core/symbols.h"
#include "core/vector.h"

// Attribute types; the value kinds of example.h use the same codes.
enum { ATTR_UNKNOWN = 0, ATTR_SYMBOLIC = 1, ATTR_CONTINUOUS = 2, ATTR_SET = 3, ATTR_IGNORE = 4 };

// Node of an attribute's value tree: value text (strcmp order) -> position in `values`.
// The tree is kept balanced (an AA tree: level is 1 at the leaves), because data files may
// bring a million distinct values of one attribute in sorted order.
struct value_node_t {
    symbol_t *value;
    int position;
    value_node_t *left, *right;
    int level;
};

struct attr_def_t {
    symbol_t *symbol;          // name; kind SYM_ATTRIBUTE, indx = attribute number
    int type;                  // ATTR_*
    vec_t *values;             // symbol_t* of the values, in order of first declaration or sight
    value_node_t *value_tree;  // finds a value's position by text
    int suppressed;            // declared "suppressed"
    int discrete;              // continuous values all within 0.00001 of an integer so far
    double mean, stdev;        // of the known values on the last dataset loaded (continuous)
    double min_value, max_value;
    symbol_t *group;  // token between "<" and ">", or null
};
static_assert(std::is_trivially_copyable_v<attr_def_t>);

// The tables of the loaded problem. Only the names reader and the data loader write them; every
// other module reads them through these functions. They are the process's: a symbol carries its
// number in them (its indx), so one problem is loaded at a time.
// The classes (atom_t; a class's number is its position and its indx), null before the first
// load; and how many there are.
const vec_t *loaded_classes();
int loaded_class_count();
// 1 once the attribute table exists: after load_names, or the first data line without one.
int names_loaded();
// The value symbols numbered so far.
int value_count();
// 1 when every attribute's type is known: after a names file that types them all, or once the
// first data file has shown them (the loader marks it).
int names_complete();
void mark_names_complete();
// How many symbols have been reported as used in two kinds (a run stops after too many).
int misused_symbol_count();

// Reads path into fresh Names and Classes. 0 when the file cannot be opened (with the warning
// "can't open names file %s") or holds no token; 1 otherwise.
int load_names(const char *path);
// Registers a value of symbolic or set attribute `attr`; a null symbol (a number where a
// symbol belongs) is reported. A symbol of another kind ends the run through the fatal path.
void add_attr_value(int attr, symbol_t *value);
// Appends a new attribute record (empty values, no tree, not suppressed, not discrete) of the
// given type; the name symbol gets kind SYM_ATTRIBUTE and the attribute's number. Returns it.
int add_attribute(symbol_t *name, int type);
// Position of value in the values of attribute `attr`, or -1 when it is not one of them.
int attr_value_position(int attr, const symbol_t *value);
// Appends the class atom unless an equal one is present; a new class symbol is numbered.
void add_class(atom_t cls);
// A data file may write "?" as the class of an example whose class it does not know, and loading
// it made "?" a class. When "?" is a class at position first or later (one the names file did
// not list), takes it out of Classes again, the classes after it moving up one place, and makes
// it the missing-value marker again, which "A = ?" tests. Returns 1 when it did. For programs
// that classify such files; the learner keeps "?" as a class.
int drop_missing_class(int first);
// Symbolic and set attributes: vmax(values). Others: distinct known numbers in dataset.
int count_attr_values(int attr, const vec_t *dataset);
// Recomputes mean, stdev, min_value and max_value of every continuous attribute.
void attr_stats(const vec_t *dataset);
// Writes Classes and Names to Out in names-file syntax.
void print_names();
// Empties every table of this module (Names, Classes, Misused_symbols, the flags and counters)
// and gives the class, attribute and value symbols it numbered back kind 0 and indx -1, so the
// next load starts as in a fresh process; for tests and fuzz drivers.
void reset_names();

// Accessors by attribute number.
attr_def_t *attr_def(int attr);
const char *attr_name(int attr);
int attr_count();
int attr_is_symbolic(int attr);
int attr_is_continuous(int attr);
int attr_is_set(int attr);
int attr_is_ignore(int attr);
int attr_is_suppressed(int attr);
int attr_is_discrete(int attr);
symbol_t *attr_group(int attr);
