// run.cpp -- the run proper: the choice of the run, the single run and its report.
#include "driver/run.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "core/memory.h"
#include "core/progress.h"
#include "core/random.h"
#include "core/settings.h"
#include "data/bags.h"
#include "data/loader.h"
#include "driver/crossval.h"
#include "driver/output_file.h"
#include "driver/timer.h"
#include "learn/boost.h"
#include "learn/model.h"
#include "rules/rule.h"
#include "stats/coverage.h"

void train_hypothesis(learner_t *L, vec_t *dataset) {
    const settings_t *settings = L->settings;
    if (L->hypothesis != nullptr) {
        free_hypothesis(L->hypothesis);
        safe_free(L->hypothesis);
    }
    empty_SymbolSet_garbage_collector(&L->symbol_sets, settings->Trace_level);
    L->hypothesis = learn_hypothesis(L, dataset);
    progress_clear();
    if (settings->Vote_classification && settings->MIP && settings->Trace_level >= 1)
        std::fputs("// using 'vote classification'\n", Out);
    std::fputs("Hypothesis:\n", Out);
    print_hypothesis(dataset, L->hypothesis);
}

// The error of L->hypothesis on dataset: by examples, by bags in MIP mode, or by the bags'
// vote (-V).
static double hypothesis_error(learner_t *L, vec_t *dataset) {
    const settings_t *settings = L->settings;
    concept_t *h = L->hypothesis;
    if (!settings->MIP) return error_rate(h, dataset, &L->work);
    if (!settings->Vote_classification) return error_rate_MIP(h, dataset);
    double correct, wrong;
    vote_test_MIP(&L->work, h, dataset, &correct, &wrong);
    return wrong + correct > 0 ? wrong / (wrong + correct) : 0;
}

// The bag verdict file: "+ b" for a bag whose first covering rule predicts the class of the
// instance it covers, "- b" for one covered first by a rule of another class or by no rule.
static void write_natex_file(const vec_t *dataset, const concept_t *h, FILE *stream) {
    state_array_t s = ALLOC_STATE_ARRAY(const_cast<vec_t *>(dataset));
    const example_t *e = dataset_examples(dataset);
    constexpr int ROOM = 64;  // a rule this long or shorter is tested on the value codes
    coded_condition_t room[ROOM];
    for (int k = 0; k < vmax(h->rules); k++) {
        const rule_t *r = vref(rule_t, h->rules, k);
        coded_form_t f = vmax(r->antec) <= ROOM && codes_pay(vmax(dataset)) ? code_form(r->antec, room)
                                                                            : plain_form(r->antec);
        // A bag whose word has reached 2 is decided: later instances and rules pass it over.
        for (int i = 0; i < vmax(dataset); i++) {
            unsigned *word = &s.flags[e[i].natex_index];
            if (*word >= 2) continue;
            if (!covers_coded(&f, &e[i], coded_row(&e[i], f.codes > 0)))
                *word |= 1;
            else
                *word |= r->cl == e[i].cls.sym ? 5 : 9;
        }
    }
    for (int b = 0; b < s.size; b++)
        if (s.flags[b] & 1) std::fprintf(stream, s.flags[b] & 4 ? "+ %d\n" : "- %d\n", bag_number(b));
    FREE_STATE_ARRAY(s);
}

// "+/- s": the deviation of an error rate e over n examples; none for fewer than two.
static double deviation(double e, int n) { return n > 1 ? std::sqrt(e * (1 - e) / (n - 1)) : 0; }

static double run_error(concept_t *h, const vec_t *data, int bags, work_t *W) {
    return bags ? error_rate_MIP(h, data) : error_rate(h, data, W);
}

void print_test_error(FILE *stream, concept_t *h, const vec_t *test, int bags, work_t *W) {
    double e = run_error(h, test, bags, W);
    int n = vmax(test);
    std::fprintf(stream, "Test error rate:   %.2f%% +/- %.2f%% (%d datapoints)   <<\n", 100 * e,
                 100 * deviation(e, n), n);
}

// The training examples the hypothesis explains: covered by a rule of their own class, or of a
// class that has no rule at all.
// Opens the output at path or ends the run with the fixed fatal line (the driver tests pin its
// words), after naming the file and the reason on standard error, which that line does not.
static void open_output_or_stop(pending_file_t *file, const char *path, const char *fixed_line) {
    errno = 0;
    if (open_pending(file, path)) return;
    std::fprintf(stderr, "cannot create %s: %s\n", path, std::strerror(errno != 0 ? errno : EINVAL));
    fatal_error("%s", fixed_line);
}

static void write_covered_instances(const char *path, const vec_t *train, const concept_t *h, int bags) {
    pending_file_t file;
    open_output_or_stop(&file, path, "cannot create covered_inst_file\n");
    const example_t *e = dataset_examples(train);
    for (int i = 0; i < vmax(train); i++) {
        int class_has_rule = 0, covered = 0;
        for (int k = 0; k < vmax(h->rules) && !covered; k++) {
            const rule_t *r = vref(rule_t, h->rules, k);
            if (r->cl != e[i].cls.sym) continue;
            class_has_rule = 1;
            covered = covers_instance(r->antec, e[i].inst);
        }
        if (covered || !class_has_rule) write_example(file.stream, &e[i], bags);
    }
    commit_pending(&file);
}

static void single_run(const run_options_t *run, learner_t *L, vec_t *train, vec_t *test) {
    const settings_t *settings = L->settings;
    char *hyp_path = join_texts(run->file_stem, ".hyp"), *ntx_path = join_texts(run->file_stem, ".ntx");
    pending_file_t hyp_file, ntx_file;
    open_output_or_stop(&hyp_file, hyp_path, "can't open output file");
    open_output_or_stop(&ntx_file, ntx_path, "can't open output natex file");
    safe_free(hyp_path);
    safe_free(ntx_path);

    if (settings->Trace_level >= 1) std::fputs("// timing model command...\n", Out);
    std::fflush(Out);
    start_timer();
    concept_t *h = learn_hypothesis(L, train);
    double t = elapsed_seconds();
    progress_clear();
    if (settings->Trace_level >= 1) std::fprintf(Out, "// model command took %.2f sec\n", t);
    std::fflush(Out);

    std::fputs("Final hypothesis is:\n", Out);
    print_hypothesis(train, h);
    write_hypothesis(hyp_file.stream, h);
    commit_pending(&hyp_file);
    write_natex_file(train, h, ntx_file.stream);
    commit_pending(&ntx_file);

    std::fputs("===============================", Out);
    std::fputs(" summary ", Out);
    std::fputs("===============================\n", Out);
    double e = run_error(h, train, settings->MIP, &L->work);
    int n = vmax(train);
    std::fprintf(Out, "Train error rate:  %.2f%% +/- %.2f%% (%d datapoints)    <<\n", 100 * e,
                 100 * deviation(e, n), n);
    if (run->covered_file != nullptr) write_covered_instances(run->covered_file, train, h, settings->MIP);
    if (test != nullptr) print_test_error(Out, h, test, settings->MIP, &L->work);
    std::fprintf(Out, "Hypothesis size:   %d rules, %d conditions\n", vmax(h->rules), hypothesis_size(h));
    std::fprintf(Out, "Learning time:     %.2f sec\n", t);
    free_hypothesis(h);
    safe_free(h);
}

// "<folder of the stem>/folds": the fold files go beside the data they come from.
static char *fold_folder(const char *stem) {
    const char *slash = std::strrchr(stem, '/');
    if (slash == nullptr) return copy_text("folds");
    size_t folder = slash == stem ? 1 : static_cast<size_t>(slash - stem);
    // sizeof counts the terminating null: the stem "data/x" has folder 4, so 4 + 7 = 11 bytes hold
    // "data/folds". The caller frees the result.
    char *path = static_cast<char *>(checked_calloc(folder + sizeof "/folds", 1));
    std::memcpy(path, stem, folder);
    std::memcpy(path + folder, folder == 1 && stem[0] == '/' ? "folds" : "/folds", sizeof "/folds");
    return path;
}

void run_proper(const run_options_t *run, const settings_t *settings, const grammar_t *grammar,
                random_t random, vec_t *train, vec_t *test) {
    progress_begin(Out, settings->Trace_level);
    learner_t learner = new_learner(settings, grammar);
    learner.work.random = random;
    const trainer_t trainer = {train_hypothesis, hypothesis_error};
    if (run->cross_validate) {
        char *folds = fold_folder(run->file_stem);
        cross_validate(&learner, run->folds, train, &trainer, folds);
        safe_free(folds);
    } else if (run->boost >= 1) {
        boost(&learner, run->boost, train, test, &trainer);
    } else {
        single_run(run, &learner, train, test);
    }
    free_learner(&learner);
}
