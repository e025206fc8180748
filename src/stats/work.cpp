// work.cpp -- making and freeing the work areas of the statistics.
#include "stats/work.h"

#include <cassert>
#include <initializer_list>

#include "core/memory.h"
#include "data/names.h"

// Sets up, memoises and tears down the working state of one learning run. Gathers first number a
// view's bags and then order its rows; both results are stored with the hold they were made under,
// so later gathers of that hold reuse them. The run's class list is extended from the loaded
// classes on demand. Freeing ends by making a fresh state, so the same object can be used again.
work_t new_work(const settings_t *settings, const grammar_t *grammar) {
    // Zeroing matters: null vectors, hold 0 and no lanes are the states the other functions read
    // as nothing made yet.
    work_t W = {};
    W.settings = settings;
    W.grammar = grammar;
    W.random = new_random();
    W.pool = new_thread_pool(settings->Threads);
    return W;
}

int number_gather_bags(work_t *W, const vec_t *dataset, unsigned hold, bool *unit_weights, bool *coded) {
    gather_numbering_t *g = &W->gather_numbering;
    // With holds 7, 7, 0, 7 in turn, the second call reuses the numbering, while the third
    // overwrites it and stores 0, so the fourth numbers again.
    if (hold == 0 || g->hold != hold) {
        g->bags = number_view_bags(&W->gather_bags, dataset, &g->unit_weights, &g->coded);
        g->hold = hold;
        // A row order rests on the bag numbers it was made from, so a new numbering voids it.
        g->rows_hold = 0;
    }
    *unit_weights = g->unit_weights;
    *coded = g->coded;
    return g->bags;
}

// Call number_gather_bags first, with the same view and hold. A false answer is kept for the hold
// too, and cls is not compared.
bool order_gather_rows(work_t *W, const vec_t *dataset, int bags, const symbol_t *cls, unsigned hold,
                       view_rows_t *rows) {
    gather_numbering_t *g = &W->gather_numbering;
    assert(bags == g->bags);
    if (hold == 0 || g->rows_hold != hold) {
        g->ordered = order_view_by_rows(&W->gather_rows, &W->gather_bags, dataset, bags, cls, &g->rows);
        g->rows_hold = hold;
    }
    *rows = g->rows;
    return g->ordered;
}

void take_classes(work_t *W) {
    int all = loaded_class_count();
    if (W->classes == nullptr) W->classes = new_vec(sizeof(atom_t), all > 4 ? all : 4);
    int known = vmax(W->classes);
    if (known == all) return;
    // Only new classes are written below, so the earlier numbers must survive the growth. With 3
    // known of 5, places 3 and 4 are added.
    int *number = reserve_items_keeping<int>(&W->class_numbers, static_cast<size_t>(all));
    for (int i = known; i < all; i++) {
        const atom_t *c = vref(atom_t, loaded_classes(), i);
        vpush(W->classes, c);
        number[c->sym->indx] = i;
    }
}

// The settings must still be alive here, since the closing reset reads them again.
void free_work(work_t *W) {
    free_vec(W->classes);
    release_scratch(&W->class_numbers);
    free_vec(W->class_freq);
    coverage_work_t *c = &W->coverage;
    for (scratch_t *s :
         {&c->notes, &c->later, &c->new_pos, &c->new_neg, &c->take_ends, &c->bag_takes, &c->bag_notes,
          &c->coded_forms, &c->coded_items, &c->split_sums, &c->split_notes, &c->instance_covers})
        release_scratch(s);
    later_cover_t *C = &W->later_cover;
    for (scratch_t *s : {&C->first, &C->noted, &C->removals, &C->positions, &C->moved, &C->merge,
                         &C->coded_forms, &C->coded_items})
        release_scratch(s);
    C->serials = 0;
    sampling_work_t *g = &W->sampling;
    free_vec(g->positives);
    free_vec(g->rest);
    for (scratch_t *s : {&g->drawn, &g->fold_order, &g->class_counter, &g->example_group, &g->kept_class,
                         &g->kept_group, &g->kept_numbers, &g->draw_divisors, &g->refill_copy})
        release_scratch(s);
    free_view_statistics(&W->view);
    stop_thread_pool(&W->pool);
    threshold_work_t *t = &W->threshold;
    free_vec(t->pairs);
    free_vec(t->seen_bags);
    for (scratch_t *s : {&t->bag_table, &t->known, &t->swept, &t->rank_slots, &t->radix, &t->histogram,
                         &t->entries, &t->gather_attrs, &t->gather_entries, &t->gather_values,
                         &t->gather_valued, &t->bag_slots, &t->code_keys, &t->groups, &t->part_of_word})
        release_scratch(s);
    symbol_work_t *y = &W->symbols;
    free_vec(y->listed);
    free_vec(y->set_form);
    for (scratch_t *s : {&y->stats, &y->bag_flags, &y->bag_hits, &y->bag_symbols, &y->gather_attrs,
                         &y->gather_order, &y->gather_list, &y->gather_masks})
        release_scratch(s);
    free_view_bags(&W->gather_bags);
    free_row_order(&W->gather_rows);
    free_vec(W->new_conditions);
    free_vec(W->fixed_conditions);
    presearch_work_t *S = &W->presearch;
    // Each lane is a full work_t with its own areas, so it is freed before the array holding it.
    for (int k = 0; k < S->lane_count; k++) free_work(&S->lanes[k]);
    safe_free(S->lanes);
    for (scratch_t *s : {&S->answers, &S->conds}) release_scratch(s);
    *W = new_work(W->settings, W->grammar);
}
