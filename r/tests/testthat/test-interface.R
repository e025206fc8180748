# The formula interface, the settings, the finding of the learner and its files.

test_that("the formula takes . and -, refuses interactions and numeric responses", {
  learner()
  fit <- halvik(Species ~ . - Sepal.Width - Sepal.Length, iris, noisy = FALSE)
  expect_equal(names(fit$attributes), c("Petal.Length", "Petal.Width"))
  expect_error(halvik(Species ~ Petal.Length * Petal.Width, iris), "interactions .* are not supported")
  expect_error(halvik(Species ~ Petal.Length:Petal.Width, iris), "interactions")
  expect_error(halvik(mpg ~ ., mtcars), "must be a factor, character or logical")
  expect_error(halvik(Species ~ ., iris, noise = TRUE), "argument noise not matched")
})

test_that("subset and na.action choose the rows; NA is kept as missing by default", {
  learner()
  d <- iris
  d$Petal.Length[1:20] <- NA
  expect_equal(halvik(Species ~ ., d)$n, 150L)
  expect_equal(halvik(Species ~ ., d, na.action = na.omit)$n, 130L)
  expect_equal(halvik(Species ~ ., d, subset = Species != "setosa")$n, 100L)
  d$Species[1:5] <- NA
  fit <- halvik(Species ~ ., d)
  expect_equal(c(fit$n, fit$dropped), c(145L, 5L))
})

test_that("settings reach the learner as its options", {
  learner()
  fit <- halvik(Species ~ ., iris, control = halvik.control(noisy = FALSE, optimize = 1),
                class_order = "given", loss_ratio = 0.5)
  expect_equal(fit$command[-1], c("-c", "-O1", "-L0.5", "-agiven", "halvik"))
  expect_error(halvik.control(optimize = 1.5), "optimize must be a whole number")
  expect_error(halvik.control(loss_ratio = -1), "loss_ratio must be a finite number of at least 0")
  expect_error(halvik.control(class_order = "sideways"), "should be one of")
})

test_that("a missing learner is an error naming where it was looked for", {
  path <- learner()
  old <- options(halvik.binary = NULL)
  saved <- Sys.getenv(c("HALVIK_LEARNER", "PATH"))
  on.exit({ options(old); do.call(Sys.setenv, as.list(saved)) })
  Sys.setenv(HALVIK_LEARNER = "", PATH = tempfile("nowhere"))
  expect_error(halvik(Species ~ ., iris), "options\\(halvik.binary\\) and HALVIK_LEARNER are unset.*nowhere")
  options(halvik.binary = file.path(tempdir(), "no-such-tolvek"))
  expect_error(halvik(Species ~ ., iris), "options\\(halvik.binary\\) names '.*no-such-tolvek'")
  # Found on PATH by its name, in the first folder that has it as a program.
  options(halvik.binary = NULL)
  folders <- file.path(tempfile("path"), c("a", "b", "c"))
  for (f in folders) dir.create(f, recursive = TRUE)
  file.create(file.path(folders[[1]], "tolvek"))  # not a program: passed over
  file.symlink(path, file.path(folders[[2]], "tolvek"))
  Sys.setenv(PATH = paste(folders, collapse = .Platform$path.sep))
  fit <- halvik(Species ~ ., iris)
  expect_equal(fit$command[[1]], basename(normalizePath(path)))
  unlink(dirname(folders[[1]]), recursive = TRUE)
  Sys.setenv(HALVIK_LEARNER = path, PATH = saved[["PATH"]])
  expect_s3_class(halvik(Species ~ ., iris), "halvik")
})

test_that("the learner's files live in tempdir() only while it runs; its errors are shown", {
  learner()
  before <- list.files(tempdir(), all.files = TRUE, no.. = TRUE)
  fit <- halvik(Species ~ ., iris)
  expect_error(halvik(Species ~ ., iris, grammar = "body --> nowhere ."), "the learner .*nowhere")
  expect_equal(list.files(tempdir(), all.files = TRUE, no.. = TRUE), before)
})

test_that("summary gives counts, errors, size and attribute importance", {
  learner()
  fit <- halvik(Species ~ ., iris, noisy = FALSE)
  s <- summary(fit)
  rules <- as.data.frame(fit)
  expect_equal(s$rules, nrow(rules) - 1L)
  expect_equal(as.vector(s$class_counts), c(50L, 50L, 50L))
  # The learner's size counts one for each rule besides its conditions.
  expect_equal(s$size, sprintf("%d rules, %d conditions", s$rules, s$rules + s$conditions))
  # Σ (p - n)+ of the rules testing each attribute, as shares.
  body <- rules[!rules$default, ]
  weight <- sapply(names(s$importance), function(a) sum(pmax(body$p - body$n, 0)[grepl(a, body$conditions, fixed = TRUE)]))
  expect_equal(unname(s$importance), unname(weight / sum(weight)))
  expect_equal(sum(s$importance), 1)
  expect_output(print(s), "Attribute importance")
  expect_output(print(fit), "default virginica", fixed = TRUE)
})
