# The package and the command line learn the same rules from the same data, and predict()
# classifies as the learner does: its error rates on the training and test data are the
# learner's own "Train error rate:" and "Test error rate:" lines.

expect_agreement <- function(fit, output, train, test, class) {
  expect_equal(fit$listing, listing(output))
  # Every rule read back from the hypothesis file prints as the learner printed it.
  ns <- asNamespace("halvik")
  expect_equal(vapply(fit$rules, ns$rule_text, "", fit$written_classes, fit$attributes), fit$listing)
  s <- summary(fit)
  expect_equal(s$train_error, error_line(output, "Train"))
  expect_equal(percent_wrong(predict(fit, train), train[[class]]), error_rate(output, "Train"))
  expect_equal(percent_wrong(predict(fit), train[[class]]), error_rate(output, "Train"))
  if (!is.null(test)) {
    expect_equal(s$test_error, error_line(output, "Test"))
    expect_equal(percent_wrong(predict(fit, test), test[[class]]), error_rate(output, "Test"))
  }
}

# Settings and the options the command line gives for them.
settings <- list(
  list(control = list(), args = character()),
  list(control = list(noisy = FALSE), args = "-c"),
  list(control = list(class_order = "-freq"), args = "-a-freq"),
  list(control = list(improve_numerical = TRUE, improve_symbolic = TRUE), args = "-ins"),
  list(control = list(allow_neq_nominal = TRUE, allow_neq_set = TRUE, reorder_rules = TRUE),
       args = c("-!ns", "-r")),
  list(control = list(class_order = "entropy", min_coverage = 1, optimize = 0), args = c("-aentropy", "-F1", "-O0")),
  list(control = list(class_order = "given", loss_ratio = 2.5, theory_cost = 0.5, redundant = 1),
       args = c("-agiven", "-L2.5", "-S0.5", "-A1"))
)

test_that("orchard with its grammar and test file gives the command line's rules and errors", {
  learner()
  dir <- file.path(examples_dir(), "orchard")
  train <- read_orchard(file.path(dir, "orchard.data"))
  test <- read_orchard(file.path(dir, "orchard.test"))
  grammar <- readLines(file.path(dir, "orchard.gram"))
  for (s in settings) {
    if (identical(s$control$class_order, "entropy")) next  # symbol sets with != are refused, as below
    folder <- tempfile("orchard")
    dir.create(folder)
    file.copy(file.path(dir, paste0("orchard.", c("names", "data", "test", "gram"))), folder)
    output <- run_tool(learner(), c(s$args, "orchard"), folder)
    unlink(folder, recursive = TRUE)
    fit <- do.call(halvik, c(list(fruit ~ ., train, test = test, grammar = grammar), s$control))
    expect_agreement(fit, output, train, test, "fruit")
  }
})

# iris with awkward columns: names and values the learner reserves or uses for another kind
# of symbol, texts with blanks or letters beyond ASCII, character and logical columns, missing
# cells.
awkward_iris <- function(seed) {
  set.seed(seed)
  d <- iris[sample(nrow(iris)), ]
  n <- nrow(d)
  tones <- c("dark red", "body", "1", "cond_tone", "x y", "setosa", "caf\u00e9 cr\u00e8me")
  d$tone <- factor(sample(tones, n, TRUE), levels = c(tones, "unused"))
  d$setosa <- sample(c("yes", "no", "Petal.Width"), n, TRUE)
  d$big <- d$Sepal.Length > 6
  d$Petal.Length[sample(n, 10)] <- NA
  d$tone[sample(n, 10)] <- NA
  # The class is also told by tone, so that rules test it.
  flip <- d$tone %in% c("x y", "body", "caf\u00e9 cr\u00e8me") & d$Species == "versicolor"
  d$Species[flip] <- "virginica"
  rownames(d) <- NULL
  d
}

test_that("an iris-derived problem gives the command line's rules and errors", {
  data <- awkward_iris(4)
  train <- data[1:100, ]
  test <- data[101:150, ]
  for (s in settings) {
    output <- command_line(train, test, "Species", s$args)
    fit <- suppressWarnings(do.call(halvik, c(list(Species ~ ., train, test = test), s$control)))
    expect_agreement(fit, output, train, test, "Species")
  }
  expect_warning(halvik(Species ~ ., train), "value 'body' of attribute 'tone' is a reserved word; written as 'body_1'")
})

test_that("an mtcars-derived problem gives the command line's rules and errors", {
  d <- mtcars
  d$gear <- factor(d$gear)
  d$cyl <- factor(d$cyl)
  d$am <- d$am == 1
  d$vs <- ifelse(d$vs == 1, "straight", "V shaped")
  d <- d[c(setdiff(names(d), "gear"), "gear")]
  for (s in settings[c(1, 2, 3, 6)]) {
    output <- command_line(d, NULL, "gear", s$args)
    fit <- suppressWarnings(do.call(halvik, c(list(gear ~ ., d), s$control)))
    expect_agreement(fit, output, d, NULL, "gear")
  }
  # A response made a factor in the formula: the same data, the same rules.
  m <- mtcars[c(setdiff(names(mtcars), "gear"), "gear")]
  expect_equal(halvik(factor(gear) ~ ., m, noisy = FALSE)$listing,
               halvik(gear ~ ., transform(m, gear = factor(gear)), noisy = FALSE)$listing)
})

test_that("comparisons of attributes of one group are read and applied as the learner applies them", {
  learner()
  set.seed(3)
  problem <- function(n) {
    d <- data.frame(left = round(rnorm(n), 2), right = round(rnorm(n), 2),
                    home = factor(sample(c("a", "b", "c"), n, TRUE)), away = factor(sample(c("a", "b", "c"), n, TRUE)),
                    other = round(rnorm(n), 2))
    d$y <- factor(ifelse(d$left <= d$right & d$home != d$away, "yes", "no"))
    d
  }
  train <- problem(300)
  test <- problem(200)
  fit <- halvik(y ~ ., train, test = test, groups = list(c("left", "right"), c("home", "away")),
                attribute_comparison = TRUE, allow_neq_nominal = TRUE)
  expect_equal(fit$command[2:3], c("-!n", "-C"))
  compared <- unique(unlist(lapply(fit$rules, function(r) lapply(r$conditions, function(cond)
    if (cond$kind == "attribute") paste(names(fit$attributes)[cond$attr], cond$value)))))
  expect_true(length(compared) > 0)
  expect_true(all(compared %in% c("left right", "home away")))
  expect_agreement(fit, fit$output, train, test, "y")
  expect_error(halvik(y ~ ., train, groups = list("nowhere")), "groups name 'nowhere'")
})

test_that("a threshold of more than six digits classifies as the learner does", {
  # low up to 1234.5678, top from 1240 on; the test cases of top lie between the threshold and
  # its six-digit text 1234.57, so a threshold read back shorter would call them low.
  classes <- c("low", "top")
  train <- data.frame(x = c(1234.5678, 1000 + 7 * 0:29, 1240 + 8 * 0:29),
                      y = factor(c(rep("low", 31), rep("top", 30)), levels = classes))
  test <- data.frame(x = c(1234.568, 1234.569, 1100, 1400), y = factor(c("top", "top", "low", "top"), levels = classes))
  fit <- halvik(y ~ ., train, test = test, class_order = "given")
  expect_equal(fit$listing[[1]], "low :- x<=1234.57 (31/0).")
  expect_equal(error_rate(fit$output, "Test"), 0)
  expect_equal(percent_wrong(predict(fit, test), test$y), 0)
})
