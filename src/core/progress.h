// progress.h -- a one-line progress display on standard error while it is a terminal.
// Learning a large problem can run for minutes with nothing on Out at trace level 0; the
// display shows where the covering stands, redrawn in place ("\r") at most ten times a second,
// and is wiped before anything else needs the line. It never writes to Out, and it writes
// nothing at all when standard error is not a terminal, so redirected runs see no change.
#pragma once
#include <cstdio>

// Turns the display on when standard error is a terminal, unless out (the stream of the
// results) is one too and trace_level is 1 or more. Until then, and in a process that never
// calls it (the unit tests), nothing is drawn.
void progress_begin(FILE *out, int trace_level);
// Where the run stands around the covering: fold (from 1) of folds in a cross-validation
// learned here, 0 outside one; pass 0 the covering, 1 to passes the optimisation passes. The
// update after a new fold is drawn at once, and so is the one after a new pass of the class the
// line shows, so that every fold and every pass of a class shown appears. A class not shown yet
// waits for the rate limit as any update does: thousands of classes without a rule start their
// passes many times a second.
void progress_fold(int fold, int folds);
void progress_pass(int pass, int passes);
// The state of one class's rule list, at rule number `rule` of the `rules` now in it: in the
// covering, the rules placed so far and the `covered` examples they cover (a count that only
// grows); in an optimisation pass, the rule being revised. Cheap when nothing is drawn.
void progress_update(const char *cls, int rule, int rules, int covered);
// Folds learned in worker processes, as the parent sees them: done of folds finished and
// reported, running at work. Drawn at once.
void progress_folds_apart(int done, int running, int folds);
// From now on the updates also say which class of how many is being learnt ("class b (2 of
// 9): ..."); a count of 0 or 1 says nothing of it. A run with many classes that get no rule
// would otherwise show nothing for a long time.
void progress_class(int number, int count);
// Wipes the display, if one is shown; the next update draws at once.
void progress_clear();
// No display for the rest of the run (a worker process whose standard error is captured).
void progress_disable();
// For tests: draws on stream as if it were a terminal when is_terminal is 1, and never when 0,
// whatever standard error is; 0 ms between draws when no_rate_limit is 1.
void progress_use_stream(FILE *stream, int is_terminal, int no_rate_limit);
