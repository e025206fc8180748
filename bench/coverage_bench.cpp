// count_pn and its bag-level twin on 100000 generated instances: the counts every candidate
// condition of the learner costs. The bags hold 4 instances each. Then a revision step's counts
// of a list of 24 rules, walked and from the first-covering-rule cache (single instances), and
// over bags, each count in turn and all in one walk of the later rules; and the walks of
// instances and of bags in shuffled order on their values and on their value codes; and the
// walks that split over the pool, on one thread and on four.
#include <benchmark/benchmark.h>

#include "core/random.h"
#include "core/symbols.h"
#include "core/vector.h"
#include "data/bags.h"
#include "data/example.h"
#include "data/value_ranks.h"
#include "rules/grammar.h"
#include "rules/rule.h"
#include "stats/coverage.h"
#include "stats/later_cover.h"
#include "stats/sampling.h"
#include "support/process_grammar.h"
#include "support/process_settings.h"

// The generator the benchmark's data are drawn from.
static random_t Bench_random = new_random();

namespace {

constexpr int INSTANCES = 100000;
constexpr int BAG_SIZE = 4;

enum { COLOUR = 0, SIZE = 1, WIDTH = 2, ATTRIBUTES = 3 };

struct bench_data {
    vec_t *dataset = nullptr;
    vec_t *form = nullptr;
    symbol_t *target = nullptr;
};

// Colour one of three symbols, size and width 0..99, class pos for a third of the instances;
// the form colour=red, size<=50, width>=30 covers about a tenth of them. bag_size instances
// share a bag number (1: each example its own serial number).
bench_data make_data(int bag_size) {
    bench_data d;
    seed_random(&Bench_random, 1);
    symbol_t *colours[3] = {intern_symbol("red"), intern_symbol("green"), intern_symbol("blue")};
    // Value symbols, numbered as a names file numbers them, so that their attribute takes codes.
    for (int k = 0; k < 3; k++) {
        colours[k]->type = SYM_VALUE;
        colours[k]->indx = k;
    }
    d.target = intern_symbol("pos");
    symbol_t *other = intern_symbol("neg");
    d.dataset = new_vec(sizeof(example_t), INSTANCES);
    for (int i = 0; i < INSTANCES; i++) {
        example_t e = {.inst = new_vec(sizeof(aval_t), ATTRIBUTES),
                       .cls = symbol_atom(next_random(&Bench_random) % 3 == 0 ? d.target : other),
                       .weight = 1.0,
                       .natex_index = i / bag_size};
        aval_t v = {};
        v.kind = AV_SYMBOL;
        v.u.sym = colours[next_random(&Bench_random) % 3];
        vpush(e.inst, &v);
        for (int a = SIZE; a <= WIDTH; a++) {
            v.kind = AV_NUMBER;
            v.u.num = next_random(&Bench_random) % 100;
            vpush(e.inst, &v);
        }
        vpush(d.dataset, &e);
    }
    cover_bag_number((INSTANCES - 1) / bag_size);
    d.form = new_vec(sizeof(gsym_t), 3);
    gsym_t g[3] = {gsym_condition(COLOUR, OPEQ, symbol_atom(colours[0])),
                   gsym_condition(SIZE, OPLE, number_atom(50)), gsym_condition(WIDTH, OPGE, number_atom(30))};
    for (const gsym_t &c : g) vpush(d.form, &c);
    return d;
}

void free_data(bench_data *d) {
    for (int i = 0; i < vmax(d->dataset); i++) free_vec(vref(example_t, d->dataset, i)->inst);
    free_vec(d->dataset);
    free_vec(d->form);
    reset_bags();
}

// One count of the form per iteration; count is count_pn or count_pn_MIP.
void BM_count(benchmark::State &state,
              void (*count)(const vec_t *, const symbol_t *, const vec_t *, double *, double *)) {
    bench_data d = make_data(BAG_SIZE);
    for (auto _ : state) {
        double p, n;
        count(d.form, d.target, d.dataset, &p, &n);
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * INSTANCES);
    free_data(&d);
}
BENCHMARK_CAPTURE(BM_count, count_pn, count_pn)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_count, count_pn_MIP, count_pn_MIP)->Unit(benchmark::kMicrosecond);

constexpr int RULES = 24;

// A list of RULES rules of class pos, each a colour and a size and width box covering a few
// per cent of the instances, and its forms, freed with free_rules.
vec_t *make_rules(const bench_data *d) {
    vec_t *rules = new_vec(sizeof(rule_t), RULES);
    const gsym_t *colour = vref(gsym_t, d->form, 0);
    for (int j = 0; j < RULES; j++) {
        rule_t r = {};
        r.cl = d->target;
        r.antec = new_vec(sizeof(gsym_t), 3);
        gsym_t g[3] = {*colour, gsym_condition(SIZE, OPLE, number_atom(20 + (j * 37) % 80)),
                       gsym_condition(WIDTH, OPGE, number_atom(40 + (j * 53) % 60))};
        for (const gsym_t &c : g) vpush(r.antec, &c);
        vpush(rules, &r);
    }
    return rules;
}

void free_rules(vec_t *rules) {
    for (int j = 0; j < vmax(rules); j++) free_vec(vref(rule_t, rules, j)->antec);
    free_vec(rules);
}

// A revision at position 0 of the list over single instances, the cache advanced past it.
struct revision_step {
    bench_data d;
    vec_t *rules;
    work_t W;
};

revision_step start_revision_step() {
    revision_step step = {make_data(1), nullptr, new_work(&Settings, &Process_grammar)};
    step.rules = make_rules(&step.d);
    start_later_cover(&step.W.later_cover, step.rules, step.d.dataset, &step.W);
    advance_later_cover(&step.W.later_cover, step.rules, 1, step.d.dataset, &step.W);
    return step;
}

void end_revision_step(revision_step *step) {
    free_work(&step->W);
    free_rules(step->rules);
    free_data(&step->d);
}

// count_ruleset_together as a revision at position 0 asks for it (three forms, each counted with
// the list without it and with it): the later rules tested, or read from the cache.
void BM_ruleset_together(benchmark::State &state, int cached) {
    revision_step step = start_revision_step();
    bench_data &d = step.d;
    vec_t *rules = step.rules;
    work_t &W = step.W;
    later_cover_t &C = step.W.later_cover;
    const vec_t *candidate[6] = {nullptr, d.form, nullptr, vref(rule_t, rules, 0)->antec, nullptr, d.form};
    const symbol_t *cls[6] = {d.target, d.target, d.target, d.target, d.target, d.target};
    for (auto _ : state) {
        ruleset_totals_t totals[6];
        const rule_counts_t *later;
        count_ruleset_together(&W, 6, candidate, cls, 0, rules, d.dataset,
                               cached ? later_cover_firsts(&C) : nullptr, nullptr, totals, &later);
        benchmark::DoNotOptimize(totals[0].covered);
    }
    state.SetItemsProcessed(state.iterations() * INSTANCES);
    end_revision_step(&step);
}
BENCHMARK_CAPTURE(BM_ruleset_together, walked, 0)->Unit(benchmark::kMicrosecond);

// The walks that split over the pool, on the revision step's data with range(0) threads: the
// rule-list count of the default rule, the coverage totals of one form, the start of the
// first-covering-rule cache, and the removal of what a form does not cover.
enum { WALK_RULESET, WALK_PN, WALK_LATER_COVER, WALK_KEEP_COVERED };
void BM_split_walk(benchmark::State &state, int walk) {
    revision_step step = start_revision_step();
    bench_data &d = step.d;
    work_t &W = step.W;
    thread_pool_t serial = W.pool;
    W.pool = new_thread_pool(static_cast<int>(state.range(0)));
    vec_t *copy = new_vec(sizeof(example_t), INSTANCES);
    for (auto _ : state) {
        double covered = 0, uncovered, wrong, target;
        switch (walk) {
        case WALK_RULESET:
            count_ruleset(&W, nullptr, -1, d.target, step.rules, d.dataset, &covered, &uncovered, &wrong,
                          &target);
            break;
        case WALK_PN:
            count_pn_by_mode(&W, d.form, d.target, d.dataset, &covered, &wrong);
            break;
        case WALK_LATER_COVER:
            covered = start_later_cover(&W.later_cover, step.rules, d.dataset, &W);
            break;
        default:
            state.PauseTiming();
            vcopy(copy, d.dataset);
            state.ResumeTiming();
            keep_covered(&W, d.form, copy);
            covered = vmax(copy);
        }
        benchmark::DoNotOptimize(covered);
    }
    state.SetItemsProcessed(state.iterations() * INSTANCES);
    free_vec(copy);
    stop_thread_pool(&W.pool);
    W.pool = serial;
    end_revision_step(&step);
}
BENCHMARK_CAPTURE(BM_split_walk, ruleset, WALK_RULESET)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_split_walk, count_pn, WALK_PN)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_split_walk, later_cover, WALK_LATER_COVER)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_split_walk, keep_covered, WALK_KEEP_COVERED)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ruleset_together, cached, 1)->Unit(benchmark::kMicrosecond);

// The same six counts over bags of BAG_SIZE instances: count_ruleset_MIP in turn, each walking
// the later rules again, or count_ruleset_together_MIP, which walks them once.
void BM_ruleset_bags(benchmark::State &state, int together) {
    bench_data d = make_data(BAG_SIZE);
    vec_t *rules = make_rules(&d);
    work_t W = new_work(&Settings, &Process_grammar);
    const vec_t *candidate[6] = {nullptr, d.form, nullptr, vref(rule_t, rules, 0)->antec, nullptr, d.form};
    const symbol_t *cls[6] = {d.target, d.target, d.target, d.target, d.target, d.target};
    for (auto _ : state) {
        ruleset_totals_t totals[6];
        if (together) {
            const rule_counts_t *later;
            count_ruleset_together_MIP(&W, 6, candidate, cls, 0, rules, d.dataset, totals, &later);
        } else {
            for (int q = 0; q < 6; q++) {
                ruleset_totals_t *t = &totals[q];
                count_ruleset_MIP(nullptr, candidate[q], 0, cls[q], rules, d.dataset, &t->covered,
                                  &t->uncovered, &t->covered_wrong, &t->uncovered_target);
            }
        }
        benchmark::DoNotOptimize(totals[0].covered);
    }
    state.SetItemsProcessed(state.iterations() * INSTANCES);
    free_work(&W);
    free_rules(rules);
    free_data(&d);
}
BENCHMARK_CAPTURE(BM_ruleset_bags, in_turn, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ruleset_bags, together, 1)->Unit(benchmark::kMicrosecond);

// The data narrowed to what the rules after position 0 leave of class pos: a removal walk per
// rule, or the cache's. Each iteration narrows a fresh view (made untimed).
void BM_narrow(benchmark::State &state, int cached) {
    revision_step step = start_revision_step();
    bench_data &d = step.d;
    vec_t *rules = step.rules;
    work_t &W = step.W;
    later_cover_t &C = step.W.later_cover;
    vec_t v;
    for (auto _ : state) {
        state.PauseTiming();
        dataset_view(&v, d.dataset);
        state.ResumeTiming();
        if (cached) {
            narrow_by_later_cover(&C, rules, 0, d.target, &v);
        } else {
            for (int j = 1; j < RULES; j++)
                remove_covered_class(&W, d.target, vref(rule_t, rules, j)->antec, &v);
        }
        benchmark::DoNotOptimize(v.max);
    }
    state.SetItemsProcessed(state.iterations() * INSTANCES);
    end_revision_step(&step);
}
BENCHMARK_CAPTURE(BM_narrow, walked, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_narrow, cached, 1)->Unit(benchmark::kMicrosecond);

// The instances in shuffled order, as a learner's views hold them, walked on their values (rows
// cleared) or on the value codes of their ranking: count_pn of the form, count_ruleset_together
// as in BM_ruleset_together, walked, count_pn_noting of the form, or the first covering rule of
// each instance started anew. The codes spare each test the walk to the instance's values; the
// walks on codes test a block of instances at a time.
// Ranks d's instances, shuffles them and, unless coded is set, clears their rows.
void shuffle_ranked(bench_data *d, int coded) {
    rank_values(d->dataset);
    example_t *e = static_cast<example_t *>(d->dataset->data);
    for (int i = INSTANCES - 1; i > 0; i--) {
        int k = static_cast<int>(next_random(&Bench_random) % static_cast<unsigned>(i + 1));
        example_t t = e[i];
        e[i] = e[k];
        e[k] = t;
    }
    if (!coded)
        for (int i = 0; i < INSTANCES; i++) e[i].row = 0;
}

enum { SHUFFLED_PN, SHUFFLED_TOGETHER, SHUFFLED_NOTING, SHUFFLED_LATER_COVER };

void BM_shuffled(benchmark::State &state, int coded, int walk) {
    revision_step step = start_revision_step();
    bench_data &d = step.d;
    shuffle_ranked(&d, coded);
    const vec_t *candidate[6] = {nullptr, d.form, nullptr, vref(rule_t, step.rules, 0)->antec,
                                 nullptr, d.form};
    const symbol_t *cls[6] = {d.target, d.target, d.target, d.target, d.target, d.target};
    for (auto _ : state) {
        double p, n;
        if (walk == SHUFFLED_TOGETHER) {
            ruleset_totals_t totals[6];
            const rule_counts_t *later;
            count_ruleset_together(&step.W, 6, candidate, cls, 0, step.rules, d.dataset, nullptr, nullptr,
                                   totals, &later);
            benchmark::DoNotOptimize(totals[0].covered);
        } else if (walk == SHUFFLED_NOTING) {
            benchmark::DoNotOptimize(count_pn_noting(&step.W, d.form, d.target, d.dataset, &p, &n));
        } else if (walk == SHUFFLED_LATER_COVER) {
            benchmark::DoNotOptimize(start_later_cover(&step.W.later_cover, step.rules, d.dataset, &step.W));
        } else {
            count_pn(d.form, d.target, d.dataset, &p, &n);
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * INSTANCES);
    forget_value_ranks();
    end_revision_step(&step);
}
BENCHMARK_CAPTURE(BM_shuffled, count_pn_values, 0, SHUFFLED_PN)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_shuffled, count_pn_codes, 1, SHUFFLED_PN)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_shuffled, ruleset_together_values, 0, SHUFFLED_TOGETHER)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_shuffled, ruleset_together_codes, 1, SHUFFLED_TOGETHER)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_shuffled, count_pn_noting_values, 0, SHUFFLED_NOTING)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_shuffled, count_pn_noting_codes, 1, SHUFFLED_NOTING)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_shuffled, later_cover_values, 0, SHUFFLED_LATER_COVER)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_shuffled, later_cover_codes, 1, SHUFFLED_LATER_COVER)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The same walks over bags of BAG_SIZE instances in shuffled order: count_pn_MIP of the form, or
// count_ruleset_together_MIP as in BM_ruleset_bags, on the values or on the value codes.
void BM_shuffled_bags(benchmark::State &state, int coded, int together) {
    bench_data d = make_data(BAG_SIZE);
    vec_t *rules = make_rules(&d);
    work_t W = new_work(&Settings, &Process_grammar);
    shuffle_ranked(&d, coded);
    const vec_t *candidate[6] = {nullptr, d.form, nullptr, vref(rule_t, rules, 0)->antec, nullptr, d.form};
    const symbol_t *cls[6] = {d.target, d.target, d.target, d.target, d.target, d.target};
    for (auto _ : state) {
        if (together) {
            ruleset_totals_t totals[6];
            const rule_counts_t *later;
            count_ruleset_together_MIP(&W, 6, candidate, cls, 0, rules, d.dataset, totals, &later);
            benchmark::DoNotOptimize(totals[0].covered);
        } else {
            double p, n;
            count_pn_MIP(d.form, d.target, d.dataset, &p, &n);
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * INSTANCES);
    forget_value_ranks();
    free_work(&W);
    free_rules(rules);
    free_data(&d);
}
BENCHMARK_CAPTURE(BM_shuffled_bags, count_pn_MIP_values, 0, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_shuffled_bags, count_pn_MIP_codes, 1, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_shuffled_bags, ruleset_together_MIP_values, 0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_shuffled_bags, ruleset_together_MIP_codes, 1, 1)->Unit(benchmark::kMicrosecond);

}  // namespace
