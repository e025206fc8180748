# predict() on values training did not see, on missing values, and its three types.

tone_problem <- function() {
  set.seed(11)
  n <- 200
  d <- data.frame(tone = factor(sample(c("a", "b", "c"), n, TRUE)), x = round(runif(n, 0, 10), 1))
  d$y <- factor(ifelse(d$tone == "a" | d$x > 8, "yes", "no"))
  d
}

test_that("a level training did not see equals no value of the rules", {
  learner()
  d <- tone_problem()
  for (neq in c(FALSE, TRUE)) {
    fit <- halvik(y ~ ., d, noisy = FALSE, allow_neq_nominal = neq)
    named <- unlist(lapply(fit$rules, function(r)
      vapply(r$conditions, function(cond) if (cond$kind == "value") cond$value else "", "")))
    expect_true("a" %in% named)
    # The rules name "a" (= or !=) and no other level, so an unseen level is decided as "b" is.
    expect_false(any(c("b", "c") %in% named))
    new <- data.frame(tone = c("zzz", "b", "a", "zzz"), x = c(1, 1, 1, 9))
    as_factor <- transform(new, tone = factor(tone, levels = c("zzz", "b", "a")))
    for (frame in list(new, as_factor)) {
      expect_equal(predict(fit, frame, type = "rule")[c(1, 4)],
                   predict(fit, transform(new, tone = "b"), type = "rule")[c(1, 4)])
      expect_equal(as.character(predict(fit, frame)), c("no", "no", "yes", "yes"))
    }
  }
})

test_that("missing values fail the conditions that test them, as in the learner", {
  learner()
  d <- tone_problem()
  fit <- halvik(y ~ ., d, noisy = FALSE)
  rules <- as.data.frame(fit)
  new <- data.frame(tone = factor(c(NA, NA, "a"), levels = levels(d$tone)), x = c(NA, 9, NA))
  decided <- predict(fit, new, type = "rule")
  # A row with nothing known gets the default rule.
  expect_equal(decided[[1]], 0L)
  expect_equal(as.character(predict(fit, new)[1]), as.character(rules$class[rules$default]))
  # Every other row is decided by a rule whose conditions do not test its missing attribute.
  expect_false(grepl("x", rules$conditions[rules$rule == decided[[3]]]))
  expect_false(grepl("tone", rules$conditions[rules$rule == decided[[2]]]))
})

test_that("type = prob gives each row the Laplace estimate of its rule, rows summing to 1", {
  learner()
  fit <- halvik(Species ~ ., iris)
  prob <- predict(fit, iris, type = "prob")
  expect_equal(dim(prob), c(150L, 3L))
  expect_equal(colnames(prob), levels(iris$Species))
  expect_equal(unname(rowSums(prob)), rep(1, 150))
  rules <- as.data.frame(fit)
  decided <- predict(fit, iris, type = "rule")
  cls <- as.integer(predict(fit, iris))
  expect_equal(prob[cbind(1:150, cls)], rules$confidence[match(decided, rules$rule)])
  expect_equal(as.character(rules$class[match(decided, rules$rule)]), as.character(predict(fit, iris)))
  expect_s3_class(predict(fit, iris), "factor")
  expect_equal(levels(predict(fit, iris[1:3, ])), levels(iris$Species))
})
