# The model frame: its columns as the learner's attributes, and the files written of it.
#
# Numbers are continuous, factors (ordered ones too) nominal with their levels as the values,
# character and logical columns are made factors as rpart makes them, and a list column whose
# cells are character vectors is a set-valued attribute. NA is a missing value everywhere.

# model.frame refuses list columns: each is replaced by the row numbers, which model.frame
# carries through subset and na.action, and put back afterwards.
frame_of <- function(formula, data, env, subset = NULL, na.action = na.pass) {
  lists <- names(data)[vapply(data, is.list, NA)]
  held <- list()
  for (name in lists) {
    held[[name]] <- data[[name]]
    data[[name]] <- seq_len(nrow(data))
  }
  args <- list(quote(stats::model.frame), formula = formula, data = data, na.action = na.action,
               drop.unused.levels = FALSE)
  args$subset <- subset  # an expression, evaluated in the data
  mf <- eval(as.call(args), env)
  for (name in intersect(lists, names(mf))) mf[[name]] <- held[[name]][mf[[name]]]
  mf
}

# A column as the learner sees it: list(kind, values, x), x being numbers for a continuous
# column, the level texts (NA missing) for a nominal one, a list of member texts (NULL missing)
# for a set column.
column_of <- function(x, name) {
  if (is.list(x)) {
    cells <- lapply(x, function(cell) {
      if (is.null(cell) || (length(cell) == 1L && is.na(cell))) return(NULL)
      if (!is.character(cell) && !is.factor(cell))
        stop(sprintf("set column '%s' holds a cell that is not a character vector", name), call. = FALSE)
      unique(enc2utf8(as.character(cell)))
    })
    return(list(kind = "set", values = unique(unlist(cells)), x = cells))
  }
  if (is.logical(x)) x <- factor(x, levels = c("FALSE", "TRUE"))
  if (is.character(x)) x <- factor(x)
  if (is.factor(x)) {
    levels <- enc2utf8(levels(x))
    return(list(kind = "nominal", values = levels, x = levels[as.integer(x)]))
  }
  if (is.numeric(x) && is.null(dim(x))) {
    x <- as.numeric(x)
    if (any(is.infinite(x)))
      stop(sprintf("attribute '%s' holds an infinite value: the learner reads only finite numbers", name),
           call. = FALSE)
    return(list(kind = "continuous", values = NULL, x = x))
  }
  stop(sprintf("attribute '%s' is a %s: give numbers, factors, characters, logicals or lists of texts",
               name, paste(class(x), collapse = "/")), call. = FALSE)
}

# The columns of a new frame in the form of the training ones: level texts of nominal columns
# stay texts (a level unseen in training equals no value of the rules), numbers stay numbers.
new_column <- function(x, attribute) {
  name <- attribute$name
  if (attribute$kind == "continuous") {
    if (!is.numeric(x) && !is.logical(x))
      stop(sprintf("attribute '%s' was continuous in training but newdata gives a %s", name,
                   paste(class(x), collapse = "/")), call. = FALSE)
    if (is.logical(x) && !all(is.na(x)))
      stop(sprintf("attribute '%s' was continuous in training but newdata gives a logical", name), call. = FALSE)
    return(column_of(as.numeric(x), name))
  }
  if (attribute$kind == "set") {
    if (!is.list(x))
      stop(sprintf("attribute '%s' was a set column in training: give a list of texts", name), call. = FALSE)
    return(column_of(x, name))
  }
  if (is.list(x) || !is.null(dim(x)))
    stop(sprintf("attribute '%s' was nominal in training: give a factor or texts", name), call. = FALSE)
  if (is.factor(x)) x <- as.character(x)
  list(kind = "nominal", x = enc2utf8(as.character(x)))
}

# Written texts of a column's cells, given the original value texts and their written forms;
# a value that training did not have becomes a text that no written text equals (written texts
# never hold a line break).
written_cells <- function(column, originals, written) {
  code <- function(v) {
    w <- written[match(v, originals)]
    unseen <- !is.na(v) & is.na(w)
    w[unseen] <- paste0("\n", v[unseen])
    w
  }
  if (column$kind == "set") lapply(column$x, function(cell) if (is.null(cell)) NULL else code(cell))
  else if (column$kind == "nominal") code(column$x)
  else column$x
}

names_text <- function(classes, attributes) {
  lines <- c("% written by the halvik R package", paste0(paste(quote_text(classes), collapse = ", "), "."))
  for (a in attributes) {
    declared <- switch(a$kind,
                       continuous = "continuous",
                       set = "set",
                       nominal = if (length(a$written) == 0L) "symbolic"
                                 else paste(quote_text(a$written), collapse = ", "))
    group <- if (is.na(a$group)) "" else sprintf("<%s> ", a$group)
    lines <- c(lines, sprintf("%s: %s%s.", quote_text(a$written_name), group, declared))
  }
  lines
}

# One example a line: the fields, then the class, as written texts.
data_text <- function(cells, attributes, class_texts) {
  n <- length(class_texts)
  fields <- lapply(seq_along(attributes), function(j) {
    x <- cells[[j]]
    switch(attributes[[j]]$kind,
           continuous = number_text(x),
           nominal = ifelse(is.na(x), "?", quote_text(x)),
           set = vapply(x, function(cell) if (is.null(cell)) "?" else paste(quote_text(cell), collapse = " "), ""))
  })
  rows <- do.call(paste, c(fields, list(quote_text(class_texts), sep = ", ")))
  if (length(attributes) == 0L) rows <- quote_text(class_texts)
  paste0(rows, ".")
}
