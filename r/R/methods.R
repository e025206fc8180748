# What a fitted rule list shows and does: its listing, its summary, predictions, its rules as a
# table.

print.halvik <- function(x, ...) {
  cat(sprintf("n = %d\n\n", x$n))
  writeLines(x$listing)
  invisible(x)
}

# The share of the training examples decided by the rules that test each attribute: every
# rule counts (p - n)+, the examples it decides beyond its errors, for each attribute its
# conditions test (both attributes of a comparison), and the shares add up to 1.
attribute_importance <- function(object) {
  weight <- stats::setNames(numeric(length(object$attributes)), names(object$attributes))
  written <- vapply(object$attributes, `[[`, "", "written_name")
  tested <- rep(FALSE, length(weight))
  for (rule in object$rules) {
    attrs <- unique(unlist(lapply(rule$conditions, function(cond)
      c(cond$attr, if (cond$kind == "attribute") match(cond$value, written)))))
    tested[attrs] <- TRUE
    weight[attrs] <- weight[attrs] + max(rule$p - rule$n, 0)
  }
  weight <- weight[tested]
  if (sum(weight) > 0) weight <- weight / sum(weight)
  weight[order(-weight, seq_along(weight))]
}

# The value of the learner's summary line that starts with label, or NA.
summary_line <- function(output, label) {
  line <- output[startsWith(output, label)]
  if (length(line) == 0L) return(NA_character_)
  trimws(sub("<<$", "", substring(line[[length(line)]], nchar(label) + 1L)))
}

summary.halvik <- function(object, ...) {
  conditions <- sum(vapply(object$rules, function(r) length(r$conditions), 0L))
  structure(list(
    call = object$call, n = object$n, dropped = object$dropped, class_counts = object$class_counts,
    listing = object$listing,
    train_error = summary_line(object$output, "Train error rate:"),
    test_error = summary_line(object$output, "Test error rate:"),
    rules = length(object$rules) - 1L, conditions = conditions,
    size = summary_line(object$output, "Hypothesis size:"),
    importance = attribute_importance(object)),
    class = "summary.halvik")
}

print.summary.halvik <- function(x, digits = 3L, ...) {
  cat("Call:\n")
  print(x$call)
  cat(sprintf("\nn = %d training examples%s\n", x$n,
              if (x$dropped > 0L) sprintf(" (%d without a class left out)", x$dropped) else ""))
  print(x$class_counts)
  cat("\nRules:\n")
  writeLines(x$listing)
  cat("\n")
  cat(sprintf("Train error rate:  %s\n", x$train_error))
  if (!is.na(x$test_error)) cat(sprintf("Test error rate:   %s\n", x$test_error))
  cat(sprintf("Hypothesis size:   %s\n", x$size))
  if (length(x$importance)) {
    cat("\nAttribute importance (share of the examples decided by rules that test it):\n")
    print(round(x$importance, digits))
  }
  invisible(x)
}

# The columns of newdata as the rules compare them: the learner's doubles of the numbers as
# written, the written texts of values.
comparable_columns <- function(object, newdata) {
  if (is.null(newdata)) {
    cells <- object$training
  } else {
    mf <- frame_of(delete.response(object$terms), as.data.frame(newdata), environment(object$terms),
                   na.action = na.pass)
    cells <- lapply(object$attributes, function(a)
      written_cells(new_column(mf[[a$name]], a), a$levels, a$written))
  }
  Map(function(x, a) if (a$kind == "continuous") scan_numbers(number_text(x)) else x,
      cells, object$attributes)
}

laplace <- function(rule, k) (rule$p + 1) / (rule$p + rule$n + k)

predict.halvik <- function(object, newdata = NULL, type = c("class", "prob", "rule"), ...) {
  type <- match.arg(type)
  columns <- comparable_columns(object, newdata)
  n <- if (is.null(newdata)) object$n else NROW(newdata)
  if (length(columns)) n <- length(columns[[1L]])
  decided <- deciding_rules(object$rules, columns, object$attributes, n)
  rules <- object$rules
  row_names <- if (!is.null(newdata)) row.names(newdata)
  if (type == "rule") {
    # Numbered as tolvek-apply numbers them: the rule's line in the hypothesis file, 0 for the
    # default rule.
    out <- ifelse(decided == length(rules), 0L, decided)
    names(out) <- row_names
    return(out)
  }
  cls <- vapply(rules, `[[`, 0L, "class")[decided]
  if (type == "class") {
    out <- factor(object$classes[cls], levels = object$classes)
    names(out) <- row_names
    return(out)
  }
  # The Laplace estimate of the deciding rule for its class, the rest shared equally among
  # the other classes, so that each row sums to 1.
  k <- length(object$classes)
  confidence <- vapply(rules, laplace, 0, k)[decided]
  rest <- if (k > 1L) (1 - confidence) / (k - 1L) else 0
  out <- matrix(rest, nrow = n, ncol = k, dimnames = list(row_names, object$classes))
  out[cbind(seq_len(n), cls)] <- confidence
  out
}

as.data.frame.halvik <- function(x, row.names = NULL, optional = FALSE, ...) {
  rules <- x$rules
  last <- length(rules)
  texts <- vapply(rules, function(r)
    paste(vapply(r$conditions, condition_text, "", x$attributes), collapse = ", "), "")
  k <- length(x$classes)
  data.frame(
    rule = c(seq_len(last - 1L), 0L),
    class = factor(x$classes[vapply(rules, `[[`, 0L, "class")], levels = x$classes),
    conditions = texts,
    p = vapply(rules, `[[`, 0, "p"),
    n = vapply(rules, `[[`, 0, "n"),
    confidence = vapply(rules, laplace, 0, k),
    default = seq_len(last) == last,
    row.names = row.names, stringsAsFactors = FALSE)
}
