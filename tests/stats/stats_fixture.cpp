/*
 * Prepares the tables that a statistics test runs on and turns short texts into examples, datasets
 * and rule forms. SetUp loads a names table first, because the text parsers look up attribute
 * positions, names and kinds in it while they read. The vectors the parsers create are registered
 * with own and released together in TearDown, so a test may drop or share the pointers freely. The
 * free functions at the end reduce datasets, counts and search results to values that a test can
 * compare in one step.
 */
#include "stats/stats_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/diagnostics.h"
#include "data/bags.h"
#include "data/names.h"
#include "data/value_ranks.h"
#include "rules/grammar.h"
#include "stats/coverage.h"
#include "stats/description_length.h"
#include "stats/information.h"
#include "stats/refinement_value.h"
#include "stats/sampling.h"
#include "stats/symbol_search.h"
#include "stats/threshold_search.h"
#include "stats/view_statistics.h"
#include "support/fixture.h"
#include "support/out_capture.h"
#include "support/process_settings.h"

static const char NAMES[] =
    "pos, neg.\n"
    "colour: red, green, blue.\n"
    "size: continuous.\n"
    "width: continuous.\n"
    "tags: set.\n"
    "shade: red, green, blue.\n";

// A names file of the running test's own, since the tests of a suite run side by side.
static std::string names_file_name() {
    // Null unless a test is running, so names may be loaded from SetUp or a test body but not from
    // static initialisers.
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".names";
    // Parameterised tests have slashes in their names, which a path would take for directories:
    // "Inst/Suite.Case/0.names" becomes "Inst_Suite.Case_0.names".
    for (char &c : name)
        if (c == '/') c = '_';
    return name;
}

void StatsTest::SetUp() {
    set_default_settings();
    W->shares_among_all_classes = 0;
    Error_count = 0;
    reset_names();
    reset_bags();
    // A fatal assertion in SetUp makes the framework skip the test body, so no test runs with pos
    // and neg still null.
    ASSERT_EQ(load_names(write_fixture(names_file_name(), NAMES).c_str()), 1);
    pos = intern_symbol("pos");
    neg = intern_symbol("neg");
    ASSERT_EQ(pos->type, SYM_CLASS);
    // form gives this symbol as the constant of every set condition.
    intern_symbol("*")->type = SYM_WILDCARD;
}

static const char GROUPED_NAMES[] =
    "pos, neg.\n"
    "colour: <hue> red, green, blue.\n"
    "size: <length> continuous.\n"
    "width: <length> continuous.\n"
    "tags: set.\n"
    "shade: <hue> red, green, blue.\n";

void StatsTest::use_names(const char *text) {
    reset_names();
    ASSERT_EQ(load_names(write_fixture(names_file_name(), text).c_str()), 1);
}

void GroupedStatsTest::SetUp() {
    // The base runs first for the settings, bags and class symbols; use_names then exchanges only
    // the names.
    StatsTest::SetUp();
    use_names(GROUPED_NAMES);
}

void StatsTest::TearDown() {
    // Each entry is freed once, so a vector must be passed to own only once. Sets inside examples
    // and conditions have entries of their own.
    for (vec_t *v : owned) free_vec(v);
    owned.clear();
    free_work(W);
    forget_value_ranks();
    reset_bags();
    reset_names();
}

vec_t *StatsTest::own(vec_t *v) {
    owned.push_back(v);
    return v;
}

example_t StatsTest::example(const char *text) {
    std::string s(text);
    size_t colon = s.find(':');
    std::istringstream head(s.substr(0, colon));
    int bag = 0;
    std::string cls;
    // Stays 1 when the head has no third word, since extraction at the end of the stream leaves
    // the variable untouched: "3 pos :" gives weight 1, "3 pos 0.5 :" gives 0.5.
    double weight = 1;
    head >> bag >> cls >> weight;
    example_t e = {.inst = own(new_vec(sizeof(aval_t), 5)),
                   .cls = symbol_atom(intern_symbol(cls.c_str())),
                   .weight = weight,
                   .natex_index = bag};
    std::string rest = s.substr(colon + 1);
    size_t at = 0;
    while (at < rest.size()) {
        while (at < rest.size() && rest[at] == ' ') at++;
        // Trailing blanks end the text here instead of adding an empty value.
        if (at >= rest.size()) break;
        aval_t v = {};
        if (rest[at] == '{') {
            size_t close = rest.find('}', at);
            std::istringstream members(rest.substr(at + 1, close - at - 1));
            v.kind = AV_SET;
            v.u.set = own(new_vec(sizeof(psymbol_t), 2));
            for (std::string m; members >> m;) {
                psymbol_t sym = intern_symbol(m.c_str());
                // The set itself is pushed only after this loop, so vmax(e.inst) is still the
                // index of the attribute being read: in "red 3 4 {a b} ?" it is 3, the tags.
                // Pushing the set earlier would file its members under the next attribute.
                vpush(v.u.set, &sym);
                // Members become values of the attribute, as the loader makes them.
                if (vmax(e.inst) < attr_count() && attr_is_set(vmax(e.inst)))
                    add_attr_value(vmax(e.inst), sym);
            }
            at = close + 1;
        } else {
            size_t end = rest.find(' ', at);
            if (end == std::string::npos) end = rest.size();
            std::string word = rest.substr(at, end - at);
            at = end;
            char *stop = nullptr;
            double x = std::strtod(word.c_str(), &stop);
            // Tested before the symbol case, which would otherwise take "?" as a symbol. A number
            // must use up the whole word: "12" is a number, "3x" a symbol. Words that strtod
            // accepts, such as "inf" and "nan", become numbers too.
            if (word == "?") {
                v.kind = AV_MISSING;
            } else if (*stop == '\0') {
                v.kind = AV_NUMBER;
                v.u.num = x;
            } else {
                v.kind = AV_SYMBOL;
                v.u.sym = intern_symbol(word.c_str());
            }
        }
        vpush(e.inst, &v);
    }
    // A wrong count of values is reported with its text, but the example is still returned.
    EXPECT_EQ(vmax(e.inst), attr_count()) << text;
    cover_bag_number(bag);
    return e;
}

vec_t *StatsTest::dataset(const std::vector<const char *> &texts) {
    vec_t *d = own(new_vec(sizeof(example_t), 1));
    for (const char *t : texts) {
        example_t e = example(t);
        vpush(d, &e);
    }
    return d;
}

vec_t *StatsTest::form(const char *text) {
    vec_t *f = own(new_vec(sizeof(gsym_t), 2));
    std::string s(text);
    size_t at = 0;
    while (at < s.size()) {
        // Set members are separated by blanks alone, so "[red blue]" is never cut here.
        size_t end = s.find(", ", at);
        if (end == std::string::npos) end = s.size();
        std::string c = s.substr(at, end - at);
        at = end == s.size() ? end : end + 2;
        size_t op_at = c.find_first_of("=!<>~");
        if (op_at == std::string::npos) {
            gsym_t g = gsym_nonterm(intern_symbol(c.c_str()));
            vpush(f, &g);
            continue;
        }
        // The operator is the whole run of operator characters, and blanks are not trimmed:
        // "size<=3" splits into "size", "<=" and "3", while a blank before the operator would
        // become part of the attribute name and match nothing.
        size_t value_at = c.find_first_not_of("=!<>~", op_at);
        std::string attr = c.substr(0, op_at), op = c.substr(op_at, value_at - op_at);
        std::string value = c.substr(value_at);
        int code = OP_NONE;
        for (int o = OPEQ; o < OP_COUNT; o++)
            if (op == Op_read_texts[o]) code = o;
        EXPECT_NE(code, OP_NONE) << c;
        int attr_no = -1;
        for (int i = 0; i < attr_count(); i++)
            if (attr == attr_name(i)) attr_no = i;
        EXPECT_GE(attr_no, 0) << c;
        vec_t *set = nullptr;
        atom_t constant;
        char *stop = nullptr;
        double x = std::strtod(value.c_str(), &stop);
        if (value[0] == '[') {
            set = own(new_vec(sizeof(psymbol_t), 2));
            // Drops the two brackets: "[red blue]" has 10 characters, and the 8 from position 1
            // are "red blue".
            std::istringstream members(value.substr(1, value.size() - 2));
            for (std::string m; members >> m;) {
                psymbol_t sym = intern_symbol(m.c_str());
                vpush(set, &sym);
            }
            constant = symbol_atom(intern_symbol("*"));
        } else if (*stop == '\0') {
            constant = number_atom(x);
        } else {
            // "?", "*" and attribute names get no special treatment here; each is passed on as an
            // interned symbol.
            constant = symbol_atom(intern_symbol(value.c_str()));
        }
        gsym_t g = gsym_condition(attr_no, code, constant);
        // Stays null for conditions without a bracketed list.
        g.symbol_set = set;
        vpush(f, &g);
    }
    return f;
}

std::vector<int> bag_numbers(const vec_t *dataset) {
    std::vector<int> bags;
    for (int i = 0; i < vmax(dataset); i++)
        bags.push_back(static_cast<const example_t *>(dataset->data)[i].natex_index);
    return bags;
}

std::vector<int> sorted_bags(const vec_t *dataset) {
    std::vector<int> bags = bag_numbers(dataset);
    std::sort(bags.begin(), bags.end());
    return bags;
}

void expect_totals(const totals &got, const totals &want) {
    // These comparisons allow a few units in the last place, unlike the exact texts of
    // search_answer.
    EXPECT_DOUBLE_EQ(got.covered, want.covered);
    EXPECT_DOUBLE_EQ(got.uncovered, want.uncovered);
    EXPECT_DOUBLE_EQ(got.wrong, want.wrong);
    EXPECT_DOUBLE_EQ(got.uncovered_target, want.uncovered_target);
}

rule_t make_rule(symbol_t *cl, vec_t *antec, double p, double n) {
    // The rule keeps the antec pointer as given, so a form made by the fixture is still freed by
    // TearDown.
    return rule_t{.inst_op = 0,
                  .inst_count = 0,
                  .cl = cl,
                  .antec = antec,
                  .p = p,
                  .n = n,
                  .hyp_p = 0,
                  .hyp_n = 0,
                  .deriv = nullptr};
}

std::string search_answer(work_t *W, const gsym_t *cond, const symbol_t *cls, const vec_t *d, int level) {
    int saved = Trace_level;
    Trace_level = level;
    OutCapture out;
    // A count the search leaves unwritten shows up as -1 in the answer.
    double p = -1, n = -1;
    char text[128];
    std::string chosen;
    score_basis_t basis = {0.5, 1};
    if (cond->op == OPLE || cond->op == OPGE) {
        // MIP selects between the two threshold searches only; the symbol search below is called
        // the same way in both modes.
        double t = MIP ? best_threshold_MIP(W, cond, cls, d, basis, &p, &n)
                       : best_threshold(W, cond, cls, d, basis, &p, &n);
        std::snprintf(text, sizeof text, "%a", t);
        chosen = text;
    } else {
        const symbol_t *s = best_symbol(W, cond, cls, d, basis, nullptr, nullptr, &p, &n);
        chosen = s != nullptr ? s->name : "none";
        // These figures are read from the work area after best_symbol, so no other search on W may
        // come between.
        for (int i = 0; i < stats_symbol_count(W); i++) {
            double sp, sn;
            symbol_pn(W, stats_symbol(W, i), &sp, &sn);
            // Each entry is cut at 127 characters, the room in text.
            std::snprintf(text, sizeof text, " %s:%a/%a", stats_symbol(W, i)->name, sp, sn);
            chosen += text;
        }
        double P, N;
        stats_totals(W, &P, &N);
        std::snprintf(text, sizeof text, " of %a/%a", P, N);
        chosen += text;
    }
    Trace_level = saved;
    std::snprintf(text, sizeof text, " %a %a", p, n);
    return out.text() + "=> " + chosen + text;
}
