\name{predict.halvik}
\alias{predict.halvik}
\alias{print.halvik}
\alias{summary.halvik}
\alias{print.summary.halvik}
\alias{as.data.frame.halvik}
\title{Use, show and summarise a rule list}
\description{
  \code{predict} classifies new data as the learner does: the first rule whose conditions all
  hold decides, else the default rule. \code{print} shows the rule list as the learner writes
  it, \code{summary} the training counts, the error rates, the size and the importance of the
  attributes, and \code{as.data.frame} gives one row per rule.
}
\usage{
\method{predict}{halvik}(object, newdata = NULL, type = c("class", "prob", "rule"), ...)
\method{print}{halvik}(x, ...)
\method{summary}{halvik}(object, ...)
\method{print}{summary.halvik}(x, digits = 3L, ...)
\method{as.data.frame}{halvik}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
  \item{object, x}{a fit made by \code{\link{halvik}}, or its summary.}
  \item{newdata}{a data frame with the attributes; without it the training data.}
  \item{type}{\code{"class"}: a factor with the training classes as levels; \code{"prob"}: a
    matrix of class probabilities, one column per class; \code{"rule"}: the number of the rule
    that decides each row (its place in the list from 1, 0 for the default rule).}
  \item{digits}{digits of the importance shares shown.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}.}
  \item{\dots}{not used.}
}
\details{
  A missing value fails every condition on its attribute (but \code{= ?}). A level that the
  training data did not have equals no value the rules name: \code{tone=a} fails on it and
  \code{tone!=a} holds. Numbers are compared as the learner compares them, through the text
  the package writes for them.

  The probabilities are those the Python package gives: the deciding rule's Laplace estimate
  \eqn{(p + 1) / (p + n + k)} for its class, \eqn{p} and \eqn{n} being the training examples
  it decides of its class and of others and \eqn{k} the number of classes, and the rest shared
  equally among the other classes, so that each row sums to 1.

  The importance of an attribute is the share of the training examples decided by the rules
  that test it: each rule adds \eqn{\max(p - n, 0)} to every attribute its conditions test,
  and the weights are divided by their sum.

  \code{as.data.frame} has the columns \code{rule} (numbered as \code{type = "rule"} numbers
  them), \code{class}, \code{conditions} (as the listing writes them), \code{p}, \code{n},
  \code{confidence} (the Laplace estimate) and \code{default}.
}
\value{
  \code{predict}: a factor, a matrix or an integer vector (see \code{type}).
  \code{summary}: an object of class \code{"summary.halvik"} with \code{n},
  \code{class_counts}, \code{train_error}, \code{test_error}, \code{rules},
  \code{conditions}, \code{size} and \code{importance}. \code{as.data.frame}: a data frame.
}
\seealso{\code{\link{halvik}}}
\examples{
if (nzchar(Sys.which("tolvek")) || !is.null(getOption("halvik.binary"))) {
  fit <- halvik(Species ~ ., data = iris)
  summary(fit)
  head(predict(fit, iris, type = "prob"))
  as.data.frame(fit)
}
}
\keyword{classif}
