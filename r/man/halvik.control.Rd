\name{halvik.control}
\alias{halvik.control}
\title{Settings of the rule learner}
\description{
  The learner's options as named settings with its defaults, checked when they are made. Each
  that differs from its default is passed to the learner as its option letter.
}
\usage{
halvik.control(noisy = TRUE, optimize = 2L, max_decompression = 64, min_coverage = 2L,
               loss_ratio = 1, theory_cost = 1, max_sample = 0L,
               allow_neq_nominal = FALSE, allow_neq_set = FALSE,
               class_order = c("+freq", "-freq", "given", "mdl", "entropy"),
               hazard = 0L, redundant = 0L, force_refinement = 0L,
               improve_numerical = FALSE, improve_symbolic = FALSE,
               attribute_comparison = FALSE, my_entropy = FALSE, reorder_rules = FALSE, randomize = FALSE,
               verbose = 0L)
}
\arguments{
  \item{noisy}{expect noisy data: prune rules and run the optimisation passes (\code{FALSE}
    is \option{-c}).}
  \item{optimize}{optimisation passes over each rule list (\option{-O}).}
  \item{max_decompression}{bits of description length a rule list may lose (\option{-D}).}
  \item{min_coverage}{least number of examples a rule must cover (\option{-F}).}
  \item{loss_ratio}{cost of a false positive over that of a false negative (\option{-L}).}
  \item{theory_cost}{weight of the rules' own cost; above 1 simpler rules (\option{-S}).}
  \item{max_sample}{choose tests on random samples of this many examples; 0 uses all
    (\option{-M}).}
  \item{allow_neq_nominal, allow_neq_set}{allow \code{!=} tests on nominal attributes and
    \code{!~} tests on set-valued ones (\option{-!n}, \option{-!s}).}
  \item{class_order}{the order in which classes get rules (\option{-a}): \code{"+freq"} the
    rarest first, \code{"-freq"} the commonest first, \code{"given"} the order of the
    response's levels, \code{"mdl"} by description length, \code{"entropy"} the best class for
    each rule.}
  \item{hazard}{discount, per mille, of tests on non-discrete attributes (\option{-H}).}
  \item{redundant}{times the best redundant condition is added to each rule (\option{-A}).}
  \item{force_refinement}{force refinement up to this many conditions a rule (\option{-f}).}
  \item{improve_numerical, improve_symbolic}{move thresholds, replace values by sets of values
    once a rule is grown (\option{-in}, \option{-is}).}
  \item{attribute_comparison}{allow conditions that compare two attributes of one group (the
    \code{groups} of \code{\link{halvik}}; \option{-C}).}
  \item{my_entropy}{the entropy variant when valuing refinements (\option{-y}).}
  \item{reorder_rules}{learn rules for every class, then reorder the list (\option{-r}).}
  \item{randomize}{seed the learner's random choices from the clock (\option{-R}).}
  \item{verbose}{above 0 the learner's commentary (\option{-v}) and output are printed.}
}
\value{A list of class \code{"halvik.control"}.}
\seealso{\code{\link{halvik}}}
\examples{
halvik.control(noisy = FALSE, class_order = "given")
}
