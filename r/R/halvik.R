# Fitting: the model frame written as the learner's files in a private folder, the learner run
# on them as a child process (an argument vector, never a shell), and its hypothesis read back.

stem <- "halvik"

halvik.control <- function(noisy = TRUE, optimize = 2L, max_decompression = 64, min_coverage = 2L,
                           loss_ratio = 1, theory_cost = 1, max_sample = 0L,
                           allow_neq_nominal = FALSE, allow_neq_set = FALSE,
                           class_order = c("+freq", "-freq", "given", "mdl", "entropy"),
                           hazard = 0L, redundant = 0L, force_refinement = 0L,
                           improve_numerical = FALSE, improve_symbolic = FALSE,
                           attribute_comparison = FALSE, my_entropy = FALSE, reorder_rules = FALSE, randomize = FALSE,
                           verbose = 0L) {
  flag <- function(x, name) {
    if (!is.logical(x) || length(x) != 1L || is.na(x))
      stop(sprintf("halvik.control: %s must be TRUE or FALSE", name), call. = FALSE)
    x
  }
  whole <- function(x, name, least = 0) {
    if (!is.numeric(x) || length(x) != 1L || !is.finite(x) || x != round(x) || x < least ||
        abs(x) > .Machine$integer.max)
      stop(sprintf("halvik.control: %s must be a whole number of at least %d", name, least), call. = FALSE)
    as.integer(x)
  }
  real <- function(x, name, least = -Inf) {
    if (!is.numeric(x) || length(x) != 1L || !is.finite(x) || x < least)
      stop(sprintf("halvik.control: %s must be a finite number%s", name,
                   if (is.finite(least)) sprintf(" of at least %g", least) else ""), call. = FALSE)
    as.numeric(x)
  }
  structure(list(
    noisy = flag(noisy, "noisy"), optimize = whole(optimize, "optimize"),
    max_decompression = real(max_decompression, "max_decompression"),
    min_coverage = whole(min_coverage, "min_coverage"), loss_ratio = real(loss_ratio, "loss_ratio", 0),
    theory_cost = real(theory_cost, "theory_cost"), max_sample = whole(max_sample, "max_sample"),
    allow_neq_nominal = flag(allow_neq_nominal, "allow_neq_nominal"),
    allow_neq_set = flag(allow_neq_set, "allow_neq_set"),
    class_order = match.arg(class_order), hazard = whole(hazard, "hazard"),
    redundant = whole(redundant, "redundant"), force_refinement = whole(force_refinement, "force_refinement"),
    improve_numerical = flag(improve_numerical, "improve_numerical"),
    improve_symbolic = flag(improve_symbolic, "improve_symbolic"),
    attribute_comparison = flag(attribute_comparison, "attribute_comparison"),
    my_entropy = flag(my_entropy, "my_entropy"), reorder_rules = flag(reorder_rules, "reorder_rules"),
    randomize = flag(randomize, "randomize"), verbose = whole(verbose, "verbose")),
    class = "halvik.control")
}

# The learner's options for the settings that differ from its defaults, each a letter with its
# argument attached, as the learner reads them.
learner_options <- function(control) {
  defaults <- halvik.control()
  differs <- function(name) !identical(control[[name]], defaults[[name]])
  number <- function(x) if (is.integer(x)) sprintf("%d", x) else number_text(x)
  letters <- c(optimize = "-O", max_decompression = "-D", min_coverage = "-F", loss_ratio = "-L",
               theory_cost = "-S", max_sample = "-M", hazard = "-H", redundant = "-A",
               force_refinement = "-f", verbose = "-v")
  args <- character()
  if (!control$noisy) args <- c(args, "-c")
  for (name in names(letters))
    if (differs(name)) args <- c(args, paste0(letters[[name]], number(control[[name]])))
  neq <- paste0("", if (control$allow_neq_nominal) "n", if (control$allow_neq_set) "s")
  if (neq != "") args <- c(args, paste0("-!", neq))
  if (differs("class_order")) args <- c(args, paste0("-a", control$class_order))
  improve <- paste0("", if (control$improve_numerical) "n", if (control$improve_symbolic) "s")
  if (improve != "") args <- c(args, paste0("-i", improve))
  if (control$attribute_comparison) args <- c(args, "-C")
  if (control$my_entropy) args <- c(args, "-y")
  if (control$reorder_rules) args <- c(args, "-r")
  if (control$randomize) args <- c(args, "-R")
  args
}

how_to_get_it <- paste(
  "Build it in the repository with",
  "    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build --target Halvik",
  "and install it with 'cmake --install build' (it installs tolvek), or name the program with",
  "options(halvik.binary = \"/path/to/tolvek\") or the HALVIK_LEARNER environment variable.", sep = "\n")

# The first program of that name in the PATH's folders, or NA. (Sys.which would ask a shell.)
on_path <- function(name) {
  folders <- strsplit(Sys.getenv("PATH"), .Platform$path.sep, fixed = TRUE)[[1]]
  candidates <- file.path(folders[folders != ""], name)
  found <- candidates[vapply(candidates, runnable, NA)]
  if (length(found)) found[[1]] else NA_character_
}

runnable <- function(path) !is.na(path) && nzchar(path) && file.exists(path) && !dir.exists(path) && file.access(path, 1L) == 0L

# The learner program: options(halvik.binary), then $HALVIK_LEARNER, then tolvek or Halvik on
# PATH. A named program that cannot be run is an error, not a reason to look further.
find_learner <- function() {
  given <- list(list(getOption("halvik.binary"), "options(halvik.binary)"),
                list(Sys.getenv("HALVIK_LEARNER"), "HALVIK_LEARNER"))
  for (g in given) {
    path <- g[[1]]
    if (is.null(path) || identical(path, "")) next
    if (!is.character(path) || length(path) != 1L)
      stop(sprintf("%s must be one path to the learner program", g[[2]]), call. = FALSE)
    found <- if (grepl("/", path, fixed = TRUE)) path else on_path(path)
    if (!runnable(found))
      stop(sprintf("%s names '%s', which is not a program that can be run.\n%s", g[[2]], path, how_to_get_it),
           call. = FALSE)
    return(normalizePath(found))
  }
  for (name in c("tolvek", "Halvik")) {
    found <- on_path(name)
    if (!is.na(found)) return(normalizePath(found))
  }
  stop(sprintf(paste("the learner program was not found: options(halvik.binary) and HALVIK_LEARNER are",
                     "unset, and neither tolvek nor Halvik is on the PATH (%s).\n%s"),
               Sys.getenv("PATH"), how_to_get_it), call. = FALSE)
}

# The lines of the learner's output that report a fatal error or an error.
learner_problems <- function(output) {
  positioned <- paste0(stem, ".", c("names", "data", "test", "gram"), ":")
  output[startsWith(output, "fatal: ") | startsWith(output, "error: ") |
         startsWith(output, "error limit exceeded") |
         Reduce(`|`, lapply(positioned, function(p) startsWith(output, p)))]
}

# Runs the learner on the stem in folder; its output lines. It goes on after most errors in
# its files with a substitute value, which would make a model of other data than the caller's,
# so any error line is an error here.
run_learner <- function(program, args, folder) {
  done <- tryCatch(
    processx::run(program, c(args, stem), wd = folder, error_on_status = FALSE,
                  stderr_to_stdout = TRUE, encoding = "UTF-8"),
    error = function(e) stop(sprintf("the learner %s could not be started: %s\n%s", program,
                                     conditionMessage(e), how_to_get_it), call. = FALSE))
  output <- strsplit(done$stdout, "\n", fixed = TRUE)[[1]]
  problems <- learner_problems(output)
  if (done$status != 0L) {
    shown <- if (length(problems)) problems else utils::tail(output, 20L)
    stop(sprintf("the learner failed (exit status %d):\n%s", done$status, paste(shown, collapse = "\n")),
         call. = FALSE)
  }
  if (length(problems))
    stop(paste(c("the learner reported errors in the files written for it:", problems), collapse = "\n"),
         call. = FALSE)
  output
}

# The rule lines of the listing after "Final hypothesis is:".
listing_of <- function(output) {
  start <- match("Final hypothesis is:", output)
  if (is.na(start)) return(character())
  rest <- output[-seq_len(start)]
  stop_at <- match(TRUE, startsWith(rest, "====="), nomatch = length(rest) + 1L)
  rest[seq_len(stop_at - 1L)]
}

response_factor <- function(y, what) {
  if (is.logical(y)) y <- factor(y, levels = c("FALSE", "TRUE"))
  if (is.character(y)) y <- factor(y)
  if (!is.factor(y))
    stop(sprintf(paste("%s must be a factor, character or logical: halvik learns classes;",
                       "for numbers, give factor(%s)"), what, what), call. = FALSE)
  y
}

halvik <- function(formula, data, subset, na.action = na.pass, test = NULL, grammar = NULL,
                   groups = NULL, control = halvik.control(), ...) {
  call <- match.call()
  extra <- list(...)
  if (length(extra)) {
    unknown <- setdiff(names(extra), names(formals(halvik.control)))
    if (is.null(names(extra)) || length(unknown) || any(names(extra) == ""))
      stop(sprintf("halvik: argument %s not matched", paste(unknown, collapse = ", ")), call. = FALSE)
    control <- do.call(halvik.control, utils::modifyList(unclass(control), extra))
  }
  if (!inherits(control, "halvik.control")) control <- do.call(halvik.control, as.list(control))
  env <- parent.frame()
  if (missing(data)) stop("halvik: give the data frame (data =)", call. = FALSE)
  if (!is.data.frame(data)) data <- as.data.frame(data)
  formula <- stats::as.formula(formula, env = env)
  if (length(formula) != 3L) stop("halvik: the formula needs a response: class ~ attributes", call. = FALSE)
  tt <- terms(formula, data = data)
  if (any(attr(tt, "order") > 1L))
    stop(paste("halvik: interactions (a:b, a*b) are not supported; the rules combine attributes",
               "themselves, so give them as a + b"), call. = FALSE)
  mf <- frame_of(tt, data, env, subset = if (!missing(subset)) call$subset, na.action = na.action)
  y <- response_factor(model.response(mf), deparse(formula[[2L]]))
  omitted <- attr(mf, "na.action")
  # The frame holds every variable the formula names, those taken away with - too.
  mf <- mf[c(1L, match(attr(tt, "term.labels"), names(mf)))]
  keep <- !is.na(y)
  mf <- mf[keep, , drop = FALSE]
  y <- y[keep]
  if (length(y) == 0L) stop("halvik: no training example with a class", call. = FALSE)
  names_in <- names(mf)[-1L]
  columns <- Map(column_of, mf[-1L], names_in)
  classes <- enc2utf8(levels(y))
  plan <- plan_symbols(classes, enc2utf8(names_in),
                       lapply(columns, function(col) if (col$kind == "continuous") NULL else col$values))
  group <- group_symbols(groups, names_in, plan$taken)
  attributes <- lapply(seq_along(columns), function(j)
    list(name = names_in[[j]], written_name = plan$attributes[[j]], kind = columns[[j]]$kind,
         levels = columns[[j]]$values, written = plan$values[[j]], group = group[[j]]))
  names(attributes) <- names_in
  if (length(plan$renamed))
    warning(paste(c("some texts were renamed for the learner:", plan$renamed), collapse = "\n"), call. = FALSE)
  cells <- lapply(seq_along(columns), function(j)
    written_cells(columns[[j]], attributes[[j]]$levels, attributes[[j]]$written))

  program <- find_learner()
  folder <- tempfile("halvik")
  dir.create(folder)
  on.exit(unlink(folder, recursive = TRUE), add = TRUE)
  file_of <- function(ext) file.path(folder, paste0(stem, ".", ext))
  write_lines <- function(lines, ext) writeLines(enc2utf8(lines), file_of(ext), useBytes = TRUE)
  write_lines(names_text(plan$classes, attributes), "names")
  write_lines(data_text(cells, attributes, plan$classes[as.integer(y)]), "data")
  if (!is.null(test))
    write_lines(test_text(tt, test, env, attributes, classes, plan$classes), "test")
  if (!is.null(grammar)) write_lines(paste(grammar, collapse = "\n"), "gram")

  args <- learner_options(control)
  output <- run_learner(program, args, folder)
  if (control$verbose > 0L) writeLines(output)
  if (!file.exists(file_of("hyp")))
    stop(paste(c("the learner wrote no hypothesis file; its output ends with:", utils::tail(output, 10L)),
               collapse = "\n"), call. = FALSE)
  rules <- read_hypothesis(readLines(file_of("hyp"), encoding = "UTF-8", warn = FALSE),
                           plan$classes, attributes)

  structure(list(
    call = call, terms = tt, classes = classes, written_classes = plan$classes,
    attributes = attributes, rules = rules, listing = listing_of(output), output = output,
    command = c(basename(program), args, stem), control = control,
    n = length(y), class_counts = table(y, dnn = NULL), dropped = sum(!keep),
    training = cells, na.action = omitted),
    class = "halvik")
}

# The group symbol of each attribute (NA for none) from groups, a list of vectors of attribute
# names. The symbols are texts of their own (group1, group2, ...), taken by no other symbol.
group_symbols <- function(groups, names_in, taken) {
  out <- rep(NA_character_, length(names_in))
  if (is.null(groups)) return(out)
  if (!is.list(groups) || !all(vapply(groups, is.character, NA)))
    stop("halvik: groups must be a list of character vectors of attribute names", call. = FALSE)
  k <- 0L
  for (members in groups) {
    unknown <- setdiff(members, names_in)
    if (length(unknown))
      stop(sprintf("halvik: groups name %s, which %s no attribute of the formula",
                   paste0("'", unknown, "'", collapse = ", "), if (length(unknown) > 1L) "are" else "is"), call. = FALSE)
    twice <- intersect(members, names_in[!is.na(out)])
    if (length(twice))
      stop(sprintf("halvik: attribute '%s' is in two groups", twice[[1]]), call. = FALSE)
    repeat {
      k <- k + 1L
      symbol <- paste0("group", k)
      if (!symbol %in% taken) break
    }
    out[match(members, names_in)] <- symbol
  }
  out
}

# The test file of a test frame: its classes must be classes of the training data and its
# nominal values values of it, as the names file lists them.
test_text <- function(tt, test, env, attributes, classes, written_classes) {
  mf <- frame_of(tt, as.data.frame(test), env, na.action = na.pass)
  y <- response_factor(model.response(mf), "the test data's response")
  mf <- mf[!is.na(y), , drop = FALSE]
  y <- as.character(y[!is.na(y)])
  unknown <- setdiff(unique(y), classes)
  if (length(unknown))
    stop(sprintf("halvik: test data hold classes that the training data lack: %s",
                 paste(unknown, collapse = ", ")), call. = FALSE)
  cells <- lapply(attributes, function(a) {
    col <- new_column(mf[[a$name]], a)
    w <- written_cells(col, a$levels, a$written)
    unseen <- if (a$kind == "nominal") w[startsWith(w, "\n") %in% TRUE]
              else if (a$kind == "set") unlist(lapply(w, function(cell) cell[startsWith(cell, "\n")]))
    if (length(unseen))
      stop(sprintf("halvik: test data give attribute '%s' values that the training data lack: %s (predict() takes them)",
                   a$name, paste(unique(substring(unseen, 2L)), collapse = ", ")), call. = FALSE)
    w
  })
  data_text(cells, attributes, written_classes[match(y, classes)])
}
