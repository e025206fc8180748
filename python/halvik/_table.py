"""Columns of a feature table: their kinds, the values the rules compare, the files written.

A column is continuous (numbers), nominal (any other values) or a set column (every known cell
a set or frozenset). Missing cells are None, NaN, pandas' NA and NaT. Nominal values are compared
by their key: the value itself, or for a value that cannot be hashed its type and repr.
"""
import math

import numpy as np

from ._symbols import format_number, quote, scan_number

CONTINUOUS, NOMINAL, SET = "continuous", "nominal", "set"


class _Missing:
    def __repr__(self):
        return "MISSING"

    def __reduce__(self):
        return "MISSING"


MISSING = _Missing()

try:
    import pandas as _pd
except ImportError:  # pandas is optional: frames are only read when it is there
    _pd = None


def is_frame(X):
    return _pd is not None and isinstance(X, _pd.DataFrame)


def is_missing(v):
    if v is None or v is MISSING:
        return True
    if isinstance(v, (float, np.floating)):
        return bool(v != v)
    return _pd is not None and (v is _pd.NA or v is _pd.NaT)


def value_key(v):
    try:
        hash(v)
    except TypeError:
        return ("<unhashable>", type(v).__name__, repr(v))
    return v


def _member_order(v):
    return (type(v).__name__, repr(v))


def _is_number(v):
    return isinstance(v, (int, float, np.integer, np.floating)) and not isinstance(v, (bool, np.bool_))


def _is_set(v):
    return isinstance(v, (set, frozenset))


def raw_columns(X):
    """The cells of X as one numpy array per column, numeric columns as floats, and the kind of
    each column: a frame's numeric columns are continuous and its other columns (object,
    category, ...) nominal or set columns; an object array's column whose known cells are all
    numbers is continuous."""
    if is_frame(X):
        cols, kinds = [], []
        for j in range(X.shape[1]):
            s = X.iloc[:, j]
            if _pd.api.types.is_numeric_dtype(s.dtype):
                cols.append(s.to_numpy(dtype=float, na_value=np.nan))
                kinds.append(CONTINUOUS)
            else:
                col = s.to_numpy(dtype=object)
                cols.append(col)
                kinds.append(_symbolic_kind(col))
        return cols, kinds
    if X.dtype.kind in "biuf":
        X = X.astype(float)
    cols = [X[:, j] for j in range(X.shape[1])]
    return cols, [column_kind(col) for col in cols]


def _symbolic_kind(col):
    known = [v for v in col if not is_missing(v)]
    if known and all(_is_set(v) for v in known):
        return SET
    if any(_is_set(v) for v in known):
        raise ValueError("a column mixes sets with single values; give every known cell as a set")
    return NOMINAL


def column_kind(col):
    if col.dtype.kind == "f":
        return CONTINUOUS
    known = [v for v in col if not is_missing(v)]
    if known and all(_is_number(v) for v in known):
        return CONTINUOUS
    return _symbolic_kind(col)


def floats(col, name):
    """A continuous column as doubles, NaN for missing; infinity is refused."""
    try:
        x = np.array([np.nan if is_missing(v) else float(v) for v in col], dtype=float)
    except (TypeError, ValueError):
        raise ValueError("feature %r is continuous but holds a value that is not a number" % name) from None
    if np.isinf(x).any():
        raise ValueError("Input X contains infinity (feature %r): the learner reads only finite numbers" % name)
    return x


def comparable(col, kind, name):
    """The column as the rules see it: the doubles the learner reads (NaN missing), keys, or
    key sets."""
    if kind == CONTINUOUS:
        x = floats(col, name)
        known = ~np.isnan(x)
        x[known] = [scan_number(format_number(v)) for v in x[known]]
        return x
    out = np.empty(len(col), dtype=object)
    for i, v in enumerate(col):
        if is_missing(v):
            out[i] = MISSING
        elif kind == SET:
            if not _is_set(v):
                raise ValueError("feature %r holds sets, but a cell is %r" % (name, v))
            out[i] = frozenset(value_key(m) for m in v)
        else:
            out[i] = value_key(v)
    return out


def values_in_order(cols, kinds):
    """For each nominal or set column, its distinct known values (set members) in order of first
    sight; None for a continuous column."""
    out = []
    for col, kind in zip(cols, kinds):
        if kind == CONTINUOUS:
            out.append(None)
            continue
        seen = {}
        for v in col:
            if not is_missing(v):
                for m in (v if kind == SET else (v,)):
                    seen.setdefault(value_key(m), m)
        out.append(list(seen.values()))
    return out


def plain_candidates(cols, kinds):
    """The texts among the nominal values and set members, which may be written as they are."""
    plain = []
    for col, kind in zip(cols, kinds):
        if kind == CONTINUOUS:
            continue
        for v in col:
            if is_missing(v):
                continue
            plain.extend(m for m in (v if kind == SET else (v,)) if isinstance(m, str))
    return plain


def symbols_of(cols, kinds, writer):
    """The written text of each known nominal cell, or member list of each set cell."""
    out = []
    for col, kind in zip(cols, kinds):
        if kind == CONTINUOUS:
            out.append(None)
            continue
        texts = []
        for v in col:
            if is_missing(v):
                texts.append(None)
            elif kind == SET:
                # A set's own order is its hashes', which differ from process to process (a
                # worker of a cluster, the next Python): the members go out in an order of their
                # texts, so that the same data give the same files and the same rules anywhere.
                texts.append([writer.symbol("value", value_key(m), m) for m in sorted(v, key=_member_order)])
            else:
                texts.append(writer.symbol("value", value_key(v), v))
        out.append(texts)
    return out


def names_text(class_symbols, attribute_names, kinds, groups):
    """The names file; groups holds each attribute's group symbol or None."""
    lines = ["% written by the halvik package", ", ".join(class_symbols) + "."]
    for name, kind, group in zip(attribute_names, kinds, groups):
        lines.append("%s: %s%s." % (quote(name), "" if group is None else "<%s> " % group,
                                    "symbolic" if kind == NOMINAL else kind))
    return "\n".join(lines) + "\n"


def data_text(cols, kinds, symbols, class_texts, bags=None):
    """One example a line: [bag,] fields, class."""
    n = len(class_texts)
    lines = []
    for i in range(n):
        fields = [] if bags is None else ["%d" % bags[i]]
        for col, kind, texts in zip(cols, kinds, symbols):
            if kind == CONTINUOUS:
                x = col[i]
                fields.append("?" if math.isnan(x) else format_number(x))
            elif texts[i] is None:
                fields.append("?")
            elif kind == SET:
                fields.append(" ".join(texts[i]))
            else:
                fields.append(texts[i])
        lines.append(", ".join(fields + [class_texts[i]]) + ".")
    return "\n".join(lines) + "\n"
