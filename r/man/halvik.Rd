\name{halvik}
\alias{halvik}
\alias{halvik-package}
\title{Learn an ordered list of classification rules}
\description{
  Learns an ordered list of if-then rules followed by a default class with the
  \command{tolvek} rule learner: the model frame of \code{formula} and \code{data} is written
  as the learner's names and data files in a private folder under \code{tempdir()}, the learner
  runs there as a child process (an argument vector, never a shell), and its hypothesis file is
  read back. The folder is removed when \code{halvik} returns.
}
\usage{
halvik(formula, data, subset, na.action = na.pass, test = NULL, grammar = NULL,
       groups = NULL, control = halvik.control(), ...)
}
\arguments{
  \item{formula}{a formula \code{class ~ attributes}; \code{.} stands for every other column
    and \code{-} takes a column away. Interactions (\code{a:b}, \code{a*b}) are refused: rules
    combine attributes themselves.}
  \item{data}{a data frame. Numeric columns are continuous attributes, factors (ordered ones
    too) nominal ones with their levels as the values, character and logical columns are made
    factors as \code{rpart} makes them, and a list column of character vectors is a set-valued
    attribute (\code{NA} missing, \code{character(0)} the empty set). \code{NA} is a missing
    value.}
  \item{subset}{an expression choosing the rows, evaluated in \code{data}.}
  \item{na.action}{what to do with rows holding \code{NA}; the default keeps them, as the
    learner handles missing values. Rows whose class is \code{NA} are always left out.}
  \item{test}{an optional data frame of test examples (with the response); the learner then
    reports its test error, shown by \code{summary}. Its classes and values must be those of
    the training data.}
  \item{grammar}{optional text of a grammar file (lines) that shapes the conditions rules may
    have; it names the attributes as the learner reads them.}
  \item{groups}{an optional list of character vectors of attribute names: the attributes of
    one vector form a group, and with \code{attribute_comparison = TRUE} (see
    \code{\link{halvik.control}}) rules may compare two attributes of one group
    (\code{left<=right}, \code{home!=away}).}
  \item{control}{settings made by \code{\link{halvik.control}}.}
  \item{\dots}{settings of \code{\link{halvik.control}} given by name, overriding
    \code{control}.}
}
\details{
  The response must be a factor, character or logical column (the classes, in the order of its
  levels). Names and values are written as \command{tolvek-import} writes them: in single
  quotes unless they are plain words, and a text the learner reserves or uses for another kind
  of symbol is renamed with a suffix \code{_1}, with a warning; the listing then shows the new
  text. Numbers are written in their shortest exact form.

  The learner is the program named by \code{options(halvik.binary = ...)}, else by the
  environment variable \env{HALVIK_LEARNER}, else \command{tolvek} or \command{Halvik} on the
  \env{PATH}; without one \code{halvik} stops with an error saying where it looked.
}
\value{
  An object of class \code{"halvik"}: a list holding among others \code{rules} (the rules read
  back from the hypothesis file, the default rule last), \code{listing} (the rule lines as the
  learner printed them), \code{output} (everything the learner wrote), \code{command} (its
  command line), \code{classes}, \code{attributes} and \code{n}. See
  \code{\link{predict.halvik}} for its methods.
}
\seealso{\code{\link{halvik.control}}, \code{\link{predict.halvik}}}
\examples{
if (nzchar(Sys.which("tolvek")) || !is.null(getOption("halvik.binary"))) {
  fit <- halvik(Species ~ ., data = iris)
  print(fit)
  table(predict(fit, iris), iris$Species)
}
}
\keyword{classif}
