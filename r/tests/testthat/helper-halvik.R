# The tests run the learner that HALVIK_LEARNER names (make test-r points it at the build's),
# else the one on PATH; without either they are skipped.
learner <- function() {
  path <- Sys.getenv("HALVIK_LEARNER")
  if (path == "") path <- Sys.which("tolvek")[[1]]
  if (path == "" || !file.exists(path)) skip("no learner: set HALVIK_LEARNER or put tolvek on PATH")
  options(halvik.binary = path)
  path
}

# A tool built beside the learner (tolvek-import).
companion <- function(name) {
  path <- file.path(dirname(learner()), name)
  if (!file.exists(path)) skip(paste("no", name, "beside the learner"))
  path
}

# The repository's examples folder: HALVIK_EXAMPLES, or the checkout the tests run in.
examples_dir <- function() {
  dir <- Sys.getenv("HALVIK_EXAMPLES")
  if (dir == "") dir <- normalizePath(file.path("..", "..", "..", "examples"), mustWork = FALSE)
  if (!dir.exists(dir)) skip("not in a checkout: no examples folder")
  dir
}

run_tool <- function(program, args, wd) {
  done <- processx::run(program, args, wd = wd, error_on_status = FALSE, stderr_to_stdout = TRUE)
  expect_equal(done$status, 0L, info = done$stdout)
  strsplit(done$stdout, "\n", fixed = TRUE)[[1]]
}

# The learner's rule listing and error lines in an output.
listing <- function(output) {
  start <- match("Final hypothesis is:", output)
  rest <- output[-seq_len(start)]
  rest[seq_len(match(TRUE, startsWith(rest, "=====")) - 1L)]
}
error_line <- function(output, which) {
  line <- output[startsWith(output, paste(which, "error rate:"))]
  expect_length(line, 1L)
  sub("^[A-Za-z]+ error rate: +", "", trimws(sub("<<$", "", line)))
}
# An error line's rate, in percent.
error_rate <- function(output, which) as.numeric(sub("%.*", "", error_line(output, which)))
percent_wrong <- function(predicted, truth) round(100 * mean(as.character(predicted) != as.character(truth)), 2)

# A frame as an ARFF table whose attributes declare the factor levels, so that tolvek-import
# writes the names file the package writes.
arff_lines <- function(frame) {
  q <- function(x) paste0("'", gsub("'", "\\\\'", gsub("\\", "\\\\", x, fixed = TRUE)), "'")
  header <- vapply(names(frame), function(name) {
    x <- frame[[name]]
    if (is.logical(x)) x <- factor(x, levels = c("FALSE", "TRUE"))
    if (is.character(x)) x <- factor(x)
    type <- if (is.factor(x)) paste0("{", paste(q(levels(x)), collapse = ","), "}") else "numeric"
    paste("@attribute", q(name), type)
  }, "")
  cells <- lapply(frame, function(x) {
    if (is.numeric(x)) out <- asNamespace("halvik")$number_text(x) else out <- q(as.character(x))
    out[is.na(x)] <- "?"
    out
  })
  c("@relation frame", header, "@data", do.call(paste, c(cells, sep = ",")))
}

# The command line on a frame: tolvek-import of its ARFF table (train and test rows), then the
# learner with args. Its output lines.
command_line <- function(train, test, class, args) {
  folder <- tempfile("cli")
  dir.create(folder)
  on.exit(unlink(folder, recursive = TRUE))
  writeLines(arff_lines(train), file.path(folder, "train.arff"))
  run_tool(companion("tolvek-import"), c("--class", class, "train.arff", "p"), folder)
  if (!is.null(test)) {
    writeLines(arff_lines(test), file.path(folder, "test.arff"))
    run_tool(companion("tolvek-import"), c("--class", class, "test.arff", "t"), folder)
    file.rename(file.path(folder, "t.data"), file.path(folder, "p.test"))
  }
  run_tool(learner(), c(args, "p"), folder)
}

# The orchard example as frames: marks is a set column, a list of character vectors.
read_orchard <- function(file) {
  lines <- readLines(file)
  lines <- trimws(sub("%.*", "", lines))
  fields <- strsplit(sub("\\.$", "", lines[lines != ""]), ",")
  cell <- function(k) trimws(vapply(fields, `[[`, "", k))
  na <- function(x) ifelse(x == "?", NA, x)
  frame <- data.frame(
    colour = factor(na(cell(1)), levels = c("red", "green", "yellow", "purple")),
    weight = suppressWarnings(as.numeric(na(cell(2)))),
    shape = factor(na(cell(3)), levels = c("round", "elongated")),
    fruit = factor(cell(5), levels = c("apple", "pear", "plum")))
  members <- strsplit(cell(4), " +")
  frame$marks <- lapply(seq_along(members), function(i) if (cell(4)[[i]] == "?") NA else members[[i]][nzchar(members[[i]])])
  frame[c("colour", "weight", "shape", "marks", "fruit")]
}
