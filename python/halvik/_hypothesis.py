"""The hypothesis file, read back into rules, and the rules applied to a table.

The file holds one line a rule, `<class> <p> <n> IF <conditions> .`, then the default rule with
no conditions and a line holding `.`. A condition is `<attribute> <op> <value>`; the value is a
number ("%g"), a value symbol, `?`, `*`, another attribute, or a symbol set `[a,b]`; the set
operators are printed with blanks around them (`marks  ~  spots`). The learner
writes names unquoted, so an attribute name with blanks is found by matching the known names
(backtracking when two readings start alike).

Classification follows the learner exactly: the first rule whose conditions all hold decides,
else the default rule; a bag is decided by the first rule that covers one of its instances.
"""
from dataclasses import dataclass

import numpy as np

from ._symbols import OPERATORS, scan_number
from ._table import CONTINUOUS, MISSING, NOMINAL, SET


# How the learner prints each operator: the set operators with blanks around them.
PRINTED = {op: " %s " % op if op in ("~", "!~") else op for op in OPERATORS}


class HypothesisFileError(ValueError):
    """The hypothesis file does not read as one."""


class UnknownSymbol:
    """A value symbol of the file that no training value was written as: it equals nothing."""

    def __init__(self, text):
        self.text = text

    def __eq__(self, other):
        return isinstance(other, UnknownSymbol) and other.text == self.text

    def __hash__(self):
        return hash(("UnknownSymbol", self.text))

    def __repr__(self):
        return self.text


@dataclass(frozen=True)
class Condition:
    """One test: feature op value. kind tells what value is: "number" (a threshold), "value" (a
    nominal value or set member, as given in the training data), "values" (a tuple of them),
    "feature" (the name of a second feature), "missing" (`?`) or "any" (`*`)."""

    feature: str
    op: str
    value: object
    kind: str

    def __str__(self):
        if self.kind == "values":
            value = "[" + ",".join(str(v) for v in self.value) + "]"
        elif self.kind == "number":
            value = "%g" % self.value
        elif self.kind == "missing":
            value = "?"
        elif self.kind == "any":
            value = "*"
        else:
            value = str(self.value)
        return "%s%s%s" % (self.feature, PRINTED[self.op], value)


@dataclass(frozen=True)
class Rule:
    """One rule of the list: the class it predicts, its conditions (all must hold), and p and n,
    the training examples (bags) it decides that are and are not of its class.
    The last rule of a list is the default rule: no conditions, default is True."""

    cls: object
    conditions: tuple
    p: float
    n: float
    default: bool = False

    @property
    def text(self):
        counts = "(%g/%g)." % (self.p, self.n)
        if self.default:
            return "default %s %s" % (self.cls, counts)
        return "%s :- %s %s" % (self.cls, ", ".join(str(c) for c in self.conditions), counts)

    def __str__(self):
        return self.text


class _Reader:
    def __init__(self, attributes, kinds, decode_value):
        # attributes: written names, in column order; kinds: their kinds; decode_value: text ->
        # original value (UnknownSymbol when none)
        self.index = {a: j for j, a in enumerate(attributes)}
        self.by_length = sorted(attributes, key=len, reverse=True)
        self.kinds = kinds
        self.decode_value = decode_value

    def attributes_at(self, s):
        """The known attribute names that s starts with, each followed by a blank."""
        return [a for a in self.by_length if s.startswith(a + " ")]

    def conditions(self, s):
        """All readings of s (the text after "IF"), as lists of (attr, op, value, kind)."""
        if s == " .":
            return []
        if not s.startswith(" "):
            return None
        s = s[1:]
        for attr in self.attributes_at(s):
            after_attr = s[len(attr) + 1:]
            for op, printed in PRINTED.items():
                if not after_attr.startswith(printed + " "):
                    continue
                for cond, rest in self.values(attr, op, after_attr[len(printed) + 1:]):
                    tail = self.conditions(rest)
                    if tail is not None:
                        return [cond] + tail
        return None

    def values(self, attr, op, s):
        """The readings of the value at the start of s: (condition, rest of s)."""
        if s.startswith("["):
            end = s.find("]")
            if end >= 0:
                members = [m for m in s[1:end].split(",") if m != ""]
                members = [m[1:-1] if len(m) >= 2 and m[0] == m[-1] == "'" else m for m in members]
                yield (attr, op, tuple(self.decode_value(m) for m in members), "values"), s[end + 1:]
        for other in self.attributes_at(s):
            yield (attr, op, other, "feature"), s[len(other):]
        token, blank, after = s.partition(" ")
        if not blank:
            return
        rest = " " + after
        if token == "?":
            yield (attr, op, None, "missing"), rest
        elif token == "*":
            yield (attr, op, None, "any"), rest
        elif self.kinds[self.index[attr]] == CONTINUOUS:
            try:
                yield (attr, op, scan_number(token), "number"), rest
            except ValueError:
                return
        else:
            yield (attr, op, self.decode_value(token), "value"), rest


def read_hypothesis(text, attributes, kinds, decode_value, decode_class):
    """The rules of a hypothesis file, as (class index, conditions, p, n); the last is the
    default rule. Conditions are (attribute index, op, value, kind)."""
    reader = _Reader(attributes, kinds, decode_value)
    rules = []
    lines = text.split("\n")
    for number, line in enumerate(lines, 1):
        if line == ".":
            break
        parts = line.split(" ", 3)
        if len(parts) != 4 or not parts[3].startswith("IF"):
            raise HypothesisFileError("line %d of the hypothesis file does not read as a rule: %r" % (number, line))
        cls, p, n, rest = parts
        conds = reader.conditions(rest[2:])
        if conds is None:
            raise HypothesisFileError("line %d of the hypothesis file has conditions that do not read: %r"
                                      % (number, line))
        for attr, op, value, kind in conds:
            if kind == "values" and op not in ("=", "~"):
                raise HypothesisFileError("line %d: a symbol set with the operator %s" % (number, op))
        try:
            conds = [(reader.index[a], op, reader.index[v] if k == "feature" else v, k) for a, op, v, k in conds]
            rules.append((decode_class(cls), conds,
                          float(p), float(n)))
        except ValueError as e:
            raise HypothesisFileError("line %d of the hypothesis file: %s" % (number, e)) from None
    else:
        raise HypothesisFileError("the hypothesis file ends without its closing line '.'")
    if not rules or rules[-1][1]:
        raise HypothesisFileError("the hypothesis file has no default rule")
    return rules


def _equal_arrays(a, b):
    return np.fromiter((x == y for x, y in zip(a, b)), dtype=bool, count=len(a))


def condition_holds(cond, columns, kinds):
    """Where the condition holds, for every row of the columns (as _table.comparable gives them)."""
    j, op, value, kind = cond
    col, ckind = columns[j], kinds[j]
    n = len(col)
    missing = np.isnan(col) if ckind == CONTINUOUS else np.fromiter((v is MISSING for v in col), bool, n)
    known = ~missing
    if kind == "missing":
        # "A = ?" holds for a missing value; on a known value "?" is a symbol no value equals.
        if op == "=":
            return missing
        value, kind = UnknownSymbol("?"), "value"
    if kind == "any":
        return known
    if kind == "values":
        # A nominal value must be one of the set's values, a set must share one with it; the
        # condition's own value is then the wildcard.
        value = frozenset(value)
        if op == "=" and ckind == NOMINAL:
            return known & np.fromiter((v in value for v in col), bool, n)
        if op == "~" and ckind == SET:
            return known & np.fromiter((v is not MISSING and not v.isdisjoint(value) for v in col), bool, n)
        return np.zeros(n, dtype=bool)
    if kind == "feature":
        w, wkind = columns[value], kinds[value]
        w_missing = np.isnan(w) if wkind == CONTINUOUS else np.fromiter((v is MISSING for v in w), bool, n)
        if op in ("=", "!="):
            if ckind == SET:
                return known
            if wkind != ckind:
                return np.zeros(n, dtype=bool)
            same = (col == w) if ckind == CONTINUOUS else _equal_arrays(col, w)
            return known & ~w_missing & (same if op == "=" else ~same)
        if op in ("<=", ">=") and ckind == CONTINUOUS and wkind == CONTINUOUS:
            with np.errstate(invalid="ignore"):
                return known & ~w_missing & ((col <= w) if op == "<=" else (col >= w))
        return np.zeros(n, dtype=bool)
    # A constant: a number or a value symbol.
    if op in ("=", "!="):
        if ckind == SET:
            return known
        if ckind == CONTINUOUS:
            same = (col == value) if kind == "number" else np.zeros(n, dtype=bool)
        elif kind == "number":
            same = np.zeros(n, dtype=bool)
        else:
            same = np.fromiter((v == value for v in col), bool, n)
        return known & (same if op == "=" else ~same)
    if op in ("<=", ">="):
        if ckind != CONTINUOUS or kind != "number":
            return np.zeros(n, dtype=bool)
        with np.errstate(invalid="ignore"):
            return known & ((col <= value) if op == "<=" else (col >= value))
    if ckind != SET:
        return np.zeros(n, dtype=bool)
    inside = np.fromiter((v is not MISSING and kind == "value" and value in v for v in col), bool, n)
    return known & (inside if op == "~" else ~inside)


def deciding_rules(rules, columns, kinds, n, bags=None):
    """For every row, the index of the rule that decides it. With bags (an integer array of bag
    codes 0..B-1), every row gets the rule that decides its bag: the first rule covering one of
    the bag's instances."""
    decided = np.full(n, len(rules) - 1, dtype=int)
    open_rows = np.ones(n, dtype=bool)
    nbags = 0 if bags is None else (int(bags.max()) + 1 if n else 0)
    open_bags = np.ones(nbags, dtype=bool)
    for r, (_, conds, _, _) in enumerate(rules[:-1]):
        covered = open_rows.copy()
        for cond in conds:
            if not covered.any():
                break
            covered &= condition_holds(cond, columns, kinds)
        if bags is None:
            decided[covered] = r
            open_rows &= ~covered
        else:
            hit = open_bags & (np.bincount(bags[covered], minlength=nbags) > 0)
            rows = hit[bags]
            decided[rows] = r
            open_bags &= ~hit
            open_rows &= ~rows
    return decided
