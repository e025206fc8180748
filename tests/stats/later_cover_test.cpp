// The first-covering-rule cache against the walks it replaces, through a revision pass: the
// recount of the rule at each position and its removal, the narrowing to what the later rules leave (the same
// examples in the same order), and the list counts with candidates, bit for bit with weights
// that are no whole numbers; then the rule is revised and what it covers leaves the data.
#include "stats/later_cover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/example.h"
#include "rules/rule.h"
#include "stats/coverage.h"
#include "stats/sampling.h"
#include "stats/stats_fixture.h"

namespace {

class LaterCoverTest : public StatsTest {
  protected:
    later_cover_t &cache = W->later_cover;  // freed with the work record
    // Serial numbers out of order and with gaps; weights that add up differently in another order.
    vec_t *data() {
        return dataset({
            "7 pos 0.1 : red 1 6 {a} red",
            "2 neg 0.7 : red 5 0 {b} red",
            "11 pos 0.3 : green 2 5 {} red",
            "4 neg 1.3 : green 6 6 {a c} red",
            "0 pos 2.9 : blue 3 1 {c} red",
            "9 neg 0.2 : blue 7 9 {a} red",
            "5 pos 1.1 : ? 4 0 ? red",
            "3 pos 0.6 : green 8 2 {b} red",
            "8 neg 0.9 : red 2 7 {a b} red",
            "1 pos 1.7 : blue 9 8 {} red",
            "6 neg 0.4 : green 0 3 {c} red",
            "10 pos 2.3 : ? 6 6 {a} red",
        });
    }
    // 400 examples in the pattern of data(), long enough for swaps that bring the examples
    // to remove from the end in runs.
    vec_t *generated() {
        const char *colours[4] = {"red", "green", "blue", "?"};
        const char *tags[4] = {"{a}", "{b}", "{a c}", "{}"};
        std::vector<std::string> lines;
        for (int i = 0; i < 400; i++)
            lines.push_back(std::to_string(i * 17 % 400) + (i % 3 == 0 ? " neg " : " pos ") +
                            std::to_string(0.1 + i % 7 * 0.3) + " : " + colours[i * 7 % 4] + " " +
                            std::to_string(i * 37 % 10) + " " + std::to_string(i * 53 % 10) + " " +
                            tags[i / 5 % 4] + " red");
        std::vector<const char *> texts;
        for (const std::string &l : lines) texts.push_back(l.c_str());
        return dataset(texts);
    }
    // A copy of the examples of d in their order, in storage of its own.
    vec_t *copy_of(const vec_t *d) {
        vec_t *c = own(new_vec(sizeof(example_t), vmax(d) > 0 ? vmax(d) : 1));
        for (int i = 0; i < vmax(d); i++) vpush(c, dataset_examples(d) + i);
        return c;
    }
};

struct pass_case {
    const char *rules[5];      // the list, every rule of class pos
    const char *revisions[5];  // what the rule at each position becomes
    int reorder;               // only the covered examples of the rule's class leave W (-r)
};
const pass_case Passes[] = {
    {{"colour=red", "size<=3", "tags~a", "width>=5", "colour=blue, size>=2"},
     {"colour=green", "size>=6", "colour=red", "tags~c", "width<=1"},
     0},
    {{"size<=4", "colour=green", "size<=4", "width>=6", ""},
     {"size<=2", "width>=9", "colour=?", "colour=red, width>=6", "size>=8"},
     1},
    {{"colour=?", "tags!~a", "width<=size", "colour!=red", "size>=9"},
     {"width>=size", "colour=blue", "tags~b", "size<=0", "colour=green"},
     0},
};

TEST_F(LaterCoverTest, CachedCountsAreTheWalkedOnesThroughAPass) {
    for (int big = 0; big <= 1; big++)
        for (const pass_case &pc : Passes) {
            SCOPED_TRACE(pc.rules[0]);
            SCOPED_TRACE(big);
            vec_t *d = big ? generated() : data();
            std::vector<rule_t> list;
            for (const char *f : pc.rules) list.push_back(make_rule(pos, form(f), 0, 0));
            vec_t rules = {.alloc = 5, .max = 5, .item_sz = sizeof(rule_t), .data = list.data()};
            vec_t w;
            dataset_view(&w, d);
            ASSERT_EQ(start_later_cover(&cache, &rules, &w, nullptr), 1);
            for (int at = 0; at < 5; at++) {
                SCOPED_TRACE(at);
                advance_later_cover(&cache, &rules, at, &w, nullptr);
                double p1, n1, p2, n2;
                count_pn_cached(&cache, at, pos, &w, &p1, &n1);
                count_pn(list[at].antec, pos, &w, &p2, &n2);
                EXPECT_EQ(p1, p2);
                EXPECT_EQ(n1, n2);
                advance_later_cover(&cache, &rules, at + 1, &w, nullptr);
                // What the advance noted of the rule it passed: its counts and its removal.
                count_pn_noted(&cache, neg, &w, &p1, &n1);
                count_pn(list[at].antec, neg, &w, &p2, &n2);
                EXPECT_EQ(p1, p2);
                EXPECT_EQ(n1, n2);
                vec_t *noted = copy_of(&w), *tested = copy_of(&w);
                remove_noted_examples(&cache, pc.reorder ? pos : nullptr, noted);
                if (pc.reorder)
                    remove_covered_class(W, pos, list[at].antec, tested);
                else
                    remove_covered(W, list[at].antec, tested);
                EXPECT_EQ(bag_numbers(noted), bag_numbers(tested));

                vec_t *cached = copy_of(&w), *walked = copy_of(&w);
                narrow_by_later_cover(&cache, &rules, at, pos, cached);
                for (int j = at + 1; j < 5; j++) remove_covered_class(W, pos, list[j].antec, walked);
                EXPECT_EQ(bag_numbers(cached), bag_numbers(walked));

                const vec_t *candidates[4] = {nullptr, form(pc.revisions[at]), nullptr, list[at].antec};
                const symbol_t *classes[4] = {pos, pos, neg, neg};
                ruleset_totals_t t1[4], t2[4];
                const rule_counts_t *later = nullptr;
                // The rule at this position as the fourth candidate, from what the advance noted.
                const unsigned char *noted_by[4] = {nullptr, nullptr, nullptr, later_cover_noted(&cache)};
                count_ruleset_together(W, 4, candidates, classes, at, &rules, &w, later_cover_firsts(&cache),
                                       noted_by, t1, &later);
                std::vector<rule_counts_t> from_cache(later, later + 4 * 5);
                count_ruleset_together(W, 4, candidates, classes, at, &rules, &w, nullptr, nullptr, t2,
                                       &later);
                for (int q = 0; q < 4; q++) {
                    EXPECT_EQ(t1[q].covered, t2[q].covered) << q;
                    EXPECT_EQ(t1[q].uncovered, t2[q].uncovered) << q;
                    EXPECT_EQ(t1[q].covered_wrong, t2[q].covered_wrong) << q;
                    EXPECT_EQ(t1[q].uncovered_target, t2[q].uncovered_target) << q;
                    for (int j = at + 1; j < 5; j++) {
                        EXPECT_EQ(from_cache[q * 5 + j].p, later[q * 5 + j].p) << q << " " << j;
                        EXPECT_EQ(from_cache[q * 5 + j].n, later[q * 5 + j].n) << q << " " << j;
                    }
                }
                // The pass places the revision at this position and takes out what it covers.
                list[at].antec = form(pc.revisions[at]);
                if (pc.reorder)
                    remove_covered_class(W, pos, list[at].antec, &w);
                else
                    remove_covered(W, list[at].antec, &w);
            }
        }
}

// A finished list of rules of both classes over all of the data, as the default rule is set: the
// removal of what each rule covers, every class, and the count of the list from the start.
TEST_F(LaterCoverTest, WholeListRemovalAndCountFromTheStart) {
    for (int big = 0; big <= 1; big++) {
        SCOPED_TRACE(big);
        vec_t *d = big ? generated() : data();
        const char *forms[4] = {"size<=3", "colour=green", "tags~a", "width>=5"};
        symbol_t *classes[4] = {pos, neg, pos, neg};
        std::vector<rule_t> list, walked_list;
        for (int j = 0; j < 4; j++) list.push_back(make_rule(classes[j], form(forms[j]), 9, 9));
        walked_list = list;
        vec_t rules = {.alloc = 4, .max = 4, .item_sz = sizeof(rule_t), .data = list.data()};
        vec_t walked_rules = {.alloc = 4, .max = 4, .item_sz = sizeof(rule_t), .data = walked_list.data()};
        ASSERT_EQ(start_later_cover(&cache, &rules, d, nullptr), 1);
        vec_t *cached = copy_of(d), *walked = copy_of(d);
        narrow_by_later_cover(&cache, &rules, -1, nullptr, cached);
        for (int j = 0; j < 4; j++) remove_covered(W, list[j].antec, walked);
        EXPECT_EQ(bag_numbers(cached), bag_numbers(walked));

        const vec_t *none[] = {nullptr};
        const symbol_t *target[] = {neg};
        ruleset_totals_t t;
        const rule_counts_t *later;
        count_ruleset_together(W, 1, none, target, -1, &rules, d, later_cover_firsts(&cache), nullptr, &t,
                               &later);
        totals want;
        count_ruleset(W, nullptr, -1, neg, &walked_rules, d, &want.covered, &want.uncovered, &want.wrong,
                      &want.uncovered_target);
        EXPECT_EQ(t.covered, want.covered);
        EXPECT_EQ(t.uncovered, want.uncovered);
        EXPECT_EQ(t.covered_wrong, want.wrong);
        EXPECT_EQ(t.uncovered_target, want.uncovered_target);
        for (int j = 0; j < 4; j++) {
            EXPECT_EQ(later[j].p, walked_list[j].p) << j;
            EXPECT_EQ(later[j].n, walked_list[j].n) << j;
        }
    }
}

TEST_F(LaterCoverTest, RepeatedSerialNumbersTurnTheCacheOff) {
    std::vector<rule_t> list = {make_rule(pos, form("colour=red"), 0, 0)};
    vec_t rules = {.alloc = 1, .max = 1, .item_sz = sizeof(rule_t), .data = list.data()};
    vec_t *distinct = dataset({"3 pos : red 1 6 {a} red", "0 neg : blue 5 0 {b} red"});
    ASSERT_EQ(start_later_cover(&cache, &rules, distinct, nullptr), 1);
    EXPECT_NE(later_cover_firsts(&cache), nullptr);
    vec_t *repeated =
        dataset({"3 pos : red 1 6 {a} red", "0 neg : blue 5 0 {b} red", "3 neg : red 2 2 {} red"});
    EXPECT_EQ(start_later_cover(&cache, &rules, repeated, nullptr), 0);
    EXPECT_EQ(later_cover_firsts(&cache), nullptr);
}

}  // namespace
