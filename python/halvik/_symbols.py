"""How texts and numbers travel to the learner and back.

The learner keeps one symbol table for every kind of name (classes, attribute names, nominal
values, grammar nonterminals, operators), so one text cannot be two of them at once, and its
hypothesis file writes names without quotes. The package therefore writes every class and value
as a plain identifier of its own choosing (the original text when that is already a safe plain
identifier, a generated one otherwise) and keeps the way back; only attribute names are written
quoted when they need it, and a name that no quoting can carry is refused before the learner runs.
"""
import math
import re

# Texts the learner gives a meaning of their own: the missing-value marker, the wildcard, the
# reserved nonterminals of its grammar, the keywords of the names file, grammar punctuation.
RESERVED = frozenset(
    ["?", "*", "body", "body_conds", "cond", "????", "-->", "|", ",", ".", ":", "<", ">",
     "continuous", "symbolic", "set", "ignore", "suppressed"]
)
OPERATORS = ("=", "!=", "<=", ">=", "~", "!~")
# The default grammar makes a nonterminal cond_<attribute> for every attribute.
NONTERMINAL_PREFIX = "cond_"
# The scanner keeps at most this many bytes of a word or a quoted text.
MAX_TOKEN_BYTES = 511

_PLAIN = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")


def needs_quotes(text):
    """Whether the learner writes text in single quotes: all but "?" and plain identifiers."""
    return text != "?" and _PLAIN.match(text) is None


def is_plain(text):
    return _PLAIN.match(text) is not None


def quote(text):
    return "'" + text + "'" if needs_quotes(text) else text


def attribute_name_problem(name):
    """Why name cannot be an attribute name in the files, or None when it can be."""
    if "'" in name or "\n" in name or "\0" in name:
        return "it holds a single quote, a line break or a NUL character, which no quoting carries"
    if len(name.encode("utf-8", "surrogateescape")) > MAX_TOKEN_BYTES:
        return "it is longer than %d bytes" % MAX_TOKEN_BYTES
    if name in RESERVED:
        return "the learner reserves this word"
    if any(word in OPERATORS for word in name.split()):
        return "it holds a condition operator between blanks"
    try:
        float(name)
    except ValueError:
        return None
    return "it reads as a number"


def format_number(x):
    """The text written for a number: the shortest text that reads back as the same double."""
    return repr(float(x))


def scan_number(text):
    """The double the learner's scanner makes of a number text ("%g" output or format_number).

    The scanner adds up the digits itself (v = 10 v + d, then d / 10^k for the fraction, then
    v * 10^e), which is not always the correctly rounded value; predictions compare the doubles
    the learner compares, so they are read the same way here.
    """
    if text in ("inf", "-inf", "nan", "-nan"):
        return float(text.replace("-nan", "nan"))
    s = 1.0
    i = 0
    if text.startswith("-"):
        s, i = -1.0, 1
    v = 0.0
    n = len(text)
    while i < n and text[i].isdigit():
        v = v * 10 + (ord(text[i]) - 48)
        i += 1
    if i + 1 < n and text[i] == "." and text[i + 1].isdigit():
        f = 1.0
        i += 1
        while i < n and text[i].isdigit():
            f = f / 10
            v = v + (ord(text[i]) - 48) * f
            i += 1
    if i < n and text[i] in "eE":
        i += 1
        t = 1.0
        if i < n and text[i] in "+-":
            if text[i] == "-":
                t = -1.0
            i += 1
        e = 0.0
        while i < n and text[i].isdigit():
            e = e * 10 + (ord(text[i]) - 48)
            i += 1
        if v != 0 and not math.isinf(v):
            try:
                v = v * math.pow(10.0, t * e)
            except OverflowError:
                v = math.inf
    if i != n:
        raise ValueError("not a number text: %r" % text)
    return s * v


class SymbolWriter:
    """Chooses the written symbol of every class and value, and keeps the way back.

    A symbol is a value of one table only: the same original in two attributes gets the same
    symbol, as the learner compares values of different attributes by symbol identity.
    """

    def __init__(self, attribute_names):
        self._taken = set(RESERVED)
        self._taken.update(attribute_names)
        self._taken.update(NONTERMINAL_PREFIX + a for a in attribute_names)
        self._written = {}  # (table, key) -> text
        self.key = {"class": {}, "value": {}, "group": {}}  # table -> text -> key
        self.original = {}  # key of a value -> the value
        self._counter = 0
        self._candidates = set()

    def reserve_plain(self, texts):
        """Keeps the generator off texts that will be written as they are."""
        self._candidates = set(t for t in texts if is_plain(t))

    def symbol(self, table, key, original):
        found = self._written.get((table, key))
        if found is not None:
            return found
        text = original if isinstance(original, str) else None
        if text is None or not is_plain(text) or text in self._taken or \
                text.startswith(NONTERMINAL_PREFIX):
            text = self._generate(table)
        self._taken.add(text)
        self._written[(table, key)] = text
        self.key[table][text] = key
        if table == "value":
            self.original[key] = original
        return text

    def _generate(self, table):
        prefix = {"class": "c", "value": "v", "group": "g"}[table]
        while True:
            self._counter += 1
            text = "%s%d" % (prefix, self._counter)
            if text not in self._taken and text not in self._candidates:
                return text
