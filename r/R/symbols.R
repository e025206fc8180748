# How texts and numbers travel to the learner and back.
#
# The learner keeps one symbol table for every kind of name (classes, attribute names, values,
# grammar nonterminals), so one text cannot be two kinds at once, and its files read some
# words as punctuation or keywords. The texts are chosen as tolvek-import chooses them, so that
# a table brought in by tolvek-import and the same data frame fitted here give the learner the
# same files: a text that can stay is written as it is (in single quotes unless it is a plain
# word), and one that cannot is renamed with a suffix _1, _2, ...

# Words the names, data and grammar files read as something other than a name; quoting does
# not help, since a quoted text is interned like a word.
reserved_words <- c(",", ".", ":", "?", "<", ">", "continuous", "symbolic", "set", "ignore",
                    "suppressed", "-->", "|", "*", "????", "body", "body_conds", "cond",
                    "=", "!=", "<=", ">=", "~", "!~")

# The longest text the learner's scanner reads whole, in bytes.
text_max <- 511L

is_reserved <- function(text) {
  # "!", "!!" ... mark the level of a rule in a grammar file.
  text %in% reserved_words | grepl("^!+$", text, useBytes = TRUE)
}

# Whether the learner writes text in single quotes: all but "?" and plain words.
needs_quotes <- function(text) {
  text != "?" & !grepl("^[A-Za-z_][A-Za-z0-9_]*$", text, useBytes = TRUE)
}

quote_text <- function(text) {
  ifelse(needs_quotes(text), paste0("'", text, "'"), text)
}

nbytes <- function(text) nchar(text, type = "bytes")

# text as the learner can read it: at most max bytes, a single quote (which would end the
# quoted text) made "_" and a line break a blank.
readable <- function(text, max) {
  bytes <- charToRaw(text)
  if (length(bytes) > max) bytes <- bytes[seq_len(max)]
  bytes[bytes == charToRaw("'")] <- charToRaw("_")
  bytes[bytes == charToRaw("\n")] <- charToRaw(" ")
  out <- rawToChar(bytes)
  Encoding(out) <- "UTF-8"
  out
}

shown <- function(text) {
  text <- gsub("\r", "\\r", gsub("\n", "\\n", text, fixed = TRUE), fixed = TRUE)
  if (nchar(text) > 60) text <- paste0(substr(text, 1, 60), "...")
  paste0("'", text, "'")
}

# The written texts of classes, attribute names and the values of each attribute.
# classes, attributes: original texts; values: one character vector per attribute (NULL for a
# continuous one). Classes are taken first, then attribute names, then values, so that a clash
# renames the later kind; every text that can stay is taken before any is renamed. Returns
# list(classes, attributes, values, renamed) where renamed holds one message per renamed text.
plan_symbols <- function(classes, attributes, values) {
  table <- new.env(hash = TRUE, parent = emptyenv())  # text -> list(type, col)
  kind_names <- c(class = "class", attribute = "attribute", value = "attribute or set value",
                  nonterminal = "nonterminal symbol")

  # Why text cannot be a symbol of that kind (of column col): "" when it can.
  fit <- function(text, kind, col) {
    if (is_reserved(text)) return(list(why = "reserved"))
    s <- table[[text]]
    # A value symbol is shared by every attribute that has it, but one attribute cannot
    # have it twice.
    if (!is.null(s) && !(kind == "value" && s$type == "value" && s$col != col))
      return(list(why = "taken", other = s, text = text))
    if (kind == "attribute") {
      cond <- paste0("cond_", text)
      s <- table[[cond]]
      if (!is.null(s)) return(list(why = "grammar", other = s, text = cond))
    }
    list(why = "")
  }
  claim <- function(text, kind, col) {
    assign(text, list(type = kind, col = col), envir = table)
    # The learner's default grammar makes a nonterminal cond_<attribute> of every attribute.
    if (kind == "attribute")
      assign(paste0("cond_", text), list(type = "nonterminal", col = 0L), envir = table)
  }
  fits_as_is <- function(text, kind, col) {
    nbytes(text) <= text_max && !grepl("['\n]", text, useBytes = TRUE) &&
      fit(text, kind, col)$why == ""
  }
  renamed <- function(original, kind, col, role) {
    text <- readable(original, text_max)
    first <- fit(text, kind, col)
    why <- first
    k <- 0L
    while (why$why != "") {
      k <- k + 1L
      suffix <- paste0("_", k)
      text <- paste0(readable(original, text_max - nchar(suffix)), suffix)
      why <- fit(text, kind, col)
    }
    message <- if (nbytes(original) > text_max) {
      sprintf("%s is longer than %d characters; written as %s", role, text_max, shown(text))
    } else if (grepl("['\n]", original, useBytes = TRUE)) {
      sprintf("%s holds a single quote or a line break; written as %s", role, shown(text))
    } else if (first$why == "reserved") {
      sprintf("%s is a reserved word; written as %s", role, shown(text))
    } else if (first$why == "taken") {
      sprintf("%s is also used as %s; written as %s", role, kind_names[[first$other$type]], shown(text))
    } else {
      sprintf("%s would need the nonterminal symbol %s, which is also used as %s; written as %s",
              role, shown(first$text), kind_names[[first$other$type]], shown(text))
    }
    list(text = text, message = message)
  }

  out <- list(classes = classes, attributes = attributes, values = values)
  pending <- list()
  take <- function(slot, col, index, original, kind) {
    if (fits_as_is(original, kind, col)) {
      claim(original, kind, col)
    } else {
      pending[[length(pending) + 1L]] <<- list(slot = slot, col = col, index = index,
                                               original = original, kind = kind)
    }
  }
  for (i in seq_along(classes)) take("classes", 0L, i, classes[[i]], "class")
  for (j in seq_along(attributes)) take("attributes", j, 1L, attributes[[j]], "attribute")
  for (j in seq_along(values))
    for (i in seq_along(values[[j]])) take("values", j, i, values[[j]][[i]], "value")

  messages <- character()
  for (p in pending) {
    role <- switch(p$slot,
                   classes = sprintf("class %s", shown(p$original)),
                   attributes = sprintf("attribute %s", shown(p$original)),
                   values = sprintf("value %s of attribute %s", shown(p$original),
                                    shown(out$attributes[[p$col]])))
    r <- renamed(p$original, p$kind, p$col, role)
    if (p$slot == "values") out$values[[p$col]][[p$index]] <- r$text
    else if (p$slot == "attributes") out$attributes[[p$col]] <- r$text
    else out$classes[[p$index]] <- r$text
    claim(r$text, p$kind, p$col)
    messages <- c(messages, r$message)
  }
  out$renamed <- messages
  out$taken <- ls(table, all.names = TRUE)
  out
}

# The text written for each number: the shortest of 15, 16 or 17 significant digits that
# reads back as the same double, so that equal numbers are always one text.
number_text <- function(x) {
  out <- rep("?", length(x))
  known <- !is.na(x)
  v <- x[known]
  text <- sprintf("%.15g", v)
  for (digits in c(16L, 17L)) {
    off <- as.numeric(text) != v
    if (!any(off)) break
    text[off] <- sprintf(paste0("%.", digits, "g"), v[off])
  }
  out[known] <- text
  out
}

# The doubles the learner's scanner makes of number texts ("%g" output or number_text). The
# scanner adds the digits up itself (v = 10 v + d, then d / 10^k for the fraction, then
# v * 10^e), which is not always the correctly rounded value; predictions compare the doubles
# the learner compares, so they are computed the same way here. NA for a text that is no number.
scan_numbers <- function(text) {
  special <- c("inf" = Inf, "-inf" = -Inf, "nan" = NaN, "-nan" = NaN)
  pattern <- "^(-?)([0-9]+)(\\.([0-9]+))?([eE]([+-]?)([0-9]*))?$"
  ok <- grepl(pattern, text)
  v <- rep(NA_real_, length(text))
  is_special <- text %in% names(special)
  v[is_special] <- special[text[is_special]]
  if (!any(ok)) return(v)
  t <- text[ok]
  sign <- ifelse(sub(pattern, "\\1", t) == "-", -1, 1)
  whole <- sub(pattern, "\\2", t)
  fraction <- sub(pattern, "\\4", t)
  has_exp <- sub(pattern, "\\5", t) != ""
  exp_sign <- ifelse(sub(pattern, "\\6", t) == "-", -1, 1)
  exp_digits <- sub(pattern, "\\7", t)
  digit_at <- function(s, j) as.numeric(substr(s, j, j))
  x <- numeric(length(t))
  for (j in seq_len(max(nchar(whole)))) {
    at <- nchar(whole) >= j
    x[at] <- x[at] * 10 + digit_at(whole[at], j)
  }
  f <- rep(1, length(t))
  for (j in seq_len(max(0L, nchar(fraction)))) {
    at <- nchar(fraction) >= j
    f[at] <- f[at] / 10
    x[at] <- x[at] + digit_at(fraction[at], j) * f[at]
  }
  e <- numeric(length(t))
  for (j in seq_len(max(0L, nchar(exp_digits)))) {
    at <- nchar(exp_digits) >= j
    e[at] <- e[at] * 10 + digit_at(exp_digits[at], j)
  }
  # 0e400 stays 0 and an infinite mantissa stays infinite.
  scaled <- has_exp & x != 0 & is.finite(x)
  x[scaled] <- x[scaled] * 10^(exp_sign[scaled] * e[scaled])
  v[ok] <- sign * x
  v
}
