# The hypothesis file read back into rules, and the rules applied to the columns of a frame.
#
# The file holds one line a rule, `<class> <p> <n> IF <conditions> .`, then the default rule
# with no conditions and a line holding `.`. A condition is `<attribute> <op> <value>`, the
# value being a number ("%g"), a value, `?`, `*`, another attribute or a symbol set `[a,b]`
# (members quoted when they are no plain words); the set operators stand between two blanks on
# each side. Names are written without quotes, so a name that holds blanks is found by matching
# the known names, trying the longer ones first and going back when a reading fails further on.

operators <- c("=", "!=", "<=", ">=", "~", "!~")
# How the hypothesis file writes each operator after the attribute's blank.
printed_operators <- ifelse(operators %in% c("~", "!~"), paste0(" ", operators, " "), operators)


# The known names s starts with, each followed by a blank, the longest first.
names_at <- function(s, known) known[startsWith(s, paste0(known, " "))]

# The members of a symbol set text "[m1,'m 2',...]" without their quotes; NULL when the text
# is no set.
set_members <- function(text) {
  inner <- substr(text, 2L, nchar(text) - 1L)
  if (inner == "") return(character())
  members <- regmatches(inner, gregexpr("'[^']*'|[^,']+", inner))[[1]]
  if (paste(members, collapse = ",") != inner) return(NULL)
  sub("^'(.*)'$", "\\1", members)
}

# All readings of s (the text after "IF") as a list of conditions, or NULL when none reads.
# A condition is list(attr, op, kind, value): kind "number", "value", "values", "attribute",
# "missing" or "any".
read_conditions <- function(s, attributes) {
  if (s == " .") return(list())
  if (!startsWith(s, " ")) return(NULL)
  s <- substring(s, 2L)
  written <- vapply(attributes, `[[`, "", "written_name")
  by_length <- written[order(-nchar(written))]
  for (name in names_at(s, by_length)) {
    j <- match(name, written)
    after <- substring(s, nchar(name) + 2L)
    for (k in seq_along(operators)) {
      if (!startsWith(after, paste0(printed_operators[[k]], " "))) next
      rest <- substring(after, nchar(printed_operators[[k]]) + 2L)
      for (reading in read_values(rest, attributes[[j]], by_length)) {
        tail <- read_conditions(reading$rest, attributes)
        if (!is.null(tail))
          return(c(list(list(attr = j, op = operators[[k]], kind = reading$kind, value = reading$value)), tail))
      }
    }
  }
  NULL
}

# The readings of the value at the start of s: list(kind, value, rest of s).
read_values <- function(s, attribute, by_length) {
  out <- list()
  add <- function(kind, value, rest) out[[length(out) + 1L]] <<- list(kind = kind, value = value, rest = rest)
  if (startsWith(s, "[")) {
    # A member may hold "]" only inside quotes.
    m <- regmatches(s, regexpr("^\\[('[^']*'|[^]'])*\\]", s))
    if (length(m) == 1L) {
      members <- set_members(m)
      if (!is.null(members)) add("values", members, substring(s, nchar(m) + 1L))
    }
  }
  for (other in names_at(s, by_length)) add("attribute", other, substring(s, nchar(other) + 1L))
  if (attribute$kind != "continuous") {
    values <- attribute$written
    for (v in values[order(-nchar(values))][startsWith(s, paste0(values[order(-nchar(values))], " "))])
      add("value", v, substring(s, nchar(v) + 1L))
  }
  blank <- regexpr(" ", s, fixed = TRUE)
  if (blank < 0) return(out)
  token <- substr(s, 1L, blank - 1L)
  rest <- substring(s, blank)
  if (token == "?") add("missing", NULL, rest)
  else if (token == "*") add("any", NULL, rest)
  else if (attribute$kind == "continuous") {
    x <- scan_numbers(token)
    if (!is.na(x) || token %in% c("nan", "-nan")) add("number", x, rest)
  } else add("value", token, rest)
  out
}

# The rules of a hypothesis file's lines: list(class, p, n, conditions), the default rule
# last (no conditions). classes: the written class texts.
read_hypothesis <- function(lines, classes, attributes) {
  rules <- list()
  end <- match(".", lines)
  if (is.na(end)) stop("the hypothesis file ends without its closing line '.'", call. = FALSE)
  for (number in seq_len(end - 1L)) {
    line <- lines[[number]]
    rule <- NULL
    for (cls in names_at(line, classes[order(-nchar(classes))])) {
      after <- substring(line, nchar(cls) + 1L)
      m <- regmatches(after, regexec("^ (\\S+) (\\S+) IF(.*)$", after))[[1]]
      if (length(m) == 0L) next
      conditions <- read_conditions(m[[4]], attributes)
      if (is.null(conditions)) next
      rule <- list(class = match(cls, classes), p = scan_numbers(m[[2]]), n = scan_numbers(m[[3]]),
                   conditions = conditions)
      break
    }
    if (is.null(rule))
      stop(sprintf("line %d of the hypothesis file does not read as a rule: %s", number, line), call. = FALSE)
    rules[[number]] <- rule
  }
  if (length(rules) == 0L || length(rules[[length(rules)]]$conditions) > 0L)
    stop("the hypothesis file has no default rule", call. = FALSE)
  rules
}

# A condition as the learner's listing prints it: names as they are, values quoted when they
# are no plain words, numbers with "%g".
condition_text <- function(cond, attributes) {
  value <- switch(cond$kind,
                  number = sprintf("%g", cond$value),
                  value = quote_text(cond$value),
                  values = paste0("[", paste(quote_text(cond$value), collapse = ","), "]"),
                  attribute = cond$value,
                  missing = "?",
                  any = "*")
  paste0(attributes[[cond$attr]]$written_name, printed_operators[[match(cond$op, operators)]], value)
}

rule_text <- function(rule, classes, attributes) {
  counts <- sprintf("(%g/%g).", rule$p, rule$n)
  cls <- quote_text(classes[[rule$class]])
  if (length(rule$conditions) == 0L) return(sprintf("default %s %s", cls, counts))
  sprintf("%s :- %s %s", cls,
          paste(vapply(rule$conditions, condition_text, "", attributes), collapse = ", "), counts)
}

is_missing_cell <- function(x, kind) {
  if (kind == "set") vapply(x, is.null, NA) else is.na(x)
}

# Where the condition holds, for every row of the columns (written cells: the learner's
# doubles, written value texts, lists of member texts), as the learner's coverage test does.
condition_holds <- function(cond, columns, attributes) {
  j <- cond$attr
  col <- columns[[j]]
  kind <- attributes[[j]]$kind
  n <- length(col)
  missing <- is_missing_cell(col, kind)
  known <- !missing
  value <- cond$value
  ckind <- cond$kind
  if (ckind == "missing") {
    # "A = ?" holds on a missing value; on a known value "?" is a symbol no value equals.
    if (cond$op == "=") return(missing)
    ckind <- "value"
    value <- "\n?"
  }
  if (ckind == "any") return(known)
  none <- rep(FALSE, n)
  if (ckind == "values") {
    # A nominal value must be one of the set's values, a set must share one with it.
    if (cond$op == "=" && kind == "nominal") return(known & col %in% value)
    if (cond$op == "~" && kind == "set")
      return(known & vapply(col, function(cell) any(cell %in% value), NA))
    return(none)
  }
  if (ckind == "attribute") {
    k <- match(value, vapply(attributes, `[[`, "", "written_name"))
    other <- columns[[k]]
    other_kind <- attributes[[k]]$kind
    both <- known & !is_missing_cell(other, other_kind)
    if (cond$op %in% c("=", "!=")) {
      if (kind == "set") return(known)
      if (other_kind != kind) return(none)
      same <- col == other
      same[is.na(same)] <- FALSE
      return(both & (if (cond$op == "=") same else !same))
    }
    if (cond$op %in% c("<=", ">=") && kind == "continuous" && other_kind == "continuous") {
      holds <- if (cond$op == "<=") col <= other else col >= other
      holds[is.na(holds)] <- FALSE
      return(both & holds)
    }
    return(none)
  }
  # A constant: a number or a value.
  if (cond$op %in% c("=", "!=")) {
    if (kind == "set") return(known)
    same <- if (kind == "continuous") {
      if (ckind == "number") col == value else none
    } else if (ckind == "number") none else col == value
    same[is.na(same)] <- FALSE
    return(known & (if (cond$op == "=") same else !same))
  }
  if (cond$op %in% c("<=", ">=")) {
    if (kind != "continuous" || ckind != "number") return(none)
    holds <- if (cond$op == "<=") col <= value else col >= value
    holds[is.na(holds)] <- FALSE
    return(known & holds)
  }
  if (kind != "set") return(none)
  inside <- vapply(col, function(cell) ckind == "value" && value %in% cell, NA)
  known & (if (cond$op == "~") inside else !inside)
}

# For every row, the position of the rule that decides it: the first whose conditions all hold,
# else the default rule (the last).
deciding_rules <- function(rules, columns, attributes, n) {
  decided <- rep(length(rules), n)
  open <- rep(TRUE, n)
  for (r in seq_len(length(rules) - 1L)) {
    covered <- open
    for (cond in rules[[r]]$conditions) {
      if (!any(covered)) break
      covered <- covered & condition_holds(cond, columns, attributes)
    }
    decided[covered] <- r
    open <- open & !covered
  }
  decided
}
