#!/usr/bin/python3
"""the JSON that tolvek-export writes, checked from outside: on the bundled examples under several
options and on three tables of scikit-learn's bundled data brought in with tolvek-import, every
output validates against schema/halvik-rules.schema.json, and a small evaluator that reads
only the exported JSON classifies every test example (every bag with -m) exactly as tolvek-apply
does: the same deciding rule and the same class.

    export_check.py BIN_DIR EXAMPLES_DIR SCHEMA WORK_DIR

Exits 77 (a skip for CTest) when /usr/bin/python3 lacks jsonschema (Debian:
python3-jsonschema) or scikit-learn (python3-sklearn).
"""
import csv
import json
import math
import os
import shutil
import subprocess
import sys

try:
    import jsonschema
    from sklearn import datasets
except ImportError as e:
    print("export_check: skipped: %s (Debian: python3-jsonschema python3-sklearn)" % e)
    sys.exit(77)

BIN, EXAMPLES, SCHEMA, WORK = sys.argv[1:5]

# ---- the evaluator: the exported JSON and the data, nothing of the learner's


def number_value(text, i):
    """The double the learner's reader makes of the number at text[i] (its digits summed one by
    one, not correctly rounded: "0.3" is 0.30000000000000004), and the index after it."""
    v = 0.0
    while i < len(text) and text[i].isdigit():
        v = v * 10 + (ord(text[i]) - 48)
        i += 1
    if i + 1 < len(text) and text[i] == "." and text[i + 1].isdigit():
        f = 1.0
        i += 1
        while i < len(text) and text[i].isdigit():
            f /= 10
            v += (ord(text[i]) - 48) * f
            i += 1
    if i < len(text) and text[i] in "eE":
        i += 1
        t = 1.0
        if i < len(text) and text[i] in "+-":
            t = -1.0 if text[i] == "-" else 1.0
            i += 1
        e = 0.0
        while i < len(text) and text[i].isdigit():
            e = e * 10 + (ord(text[i]) - 48)
            i += 1
        if v != 0 and not math.isinf(v):
            try:
                v *= math.pow(10.0, t * e)
            except OverflowError:
                v = math.inf
    return v, i


def tokens(text):
    """The tokens of a data file: ("num", x), ("sym", text), ("?",), or punctuation , . :"""
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c.isspace():
            i += 1
        elif c == "%":
            while i < n and text[i] != "\n":
                i += 1
        elif c == "'":
            end = text.index("'", i + 1)
            yield ("sym", text[i + 1:end])
            i = end + 1
        elif c.isdigit() or (c == "-" and i + 1 < n and text[i + 1].isdigit()):
            sign = -1.0 if c == "-" else 1.0
            v, i = number_value(text, i + 1 if c == "-" else i)
            yield ("num", sign * v)
        elif c in ",.:":
            yield (c,)
            i += 1
        elif c == "?":
            yield ("?",)
            i += 1
        else:
            start = i
            while i < n and not text[i].isspace() and text[i] not in ",.:%'":
                i += 1
            yield ("sym", text[start:i])


def examples(path, attributes, bags):
    """The examples of a data file: (bag number or None, values); a value is None (missing), a
    float, a str, or a frozenset."""
    fields, field = [], []
    for t in tokens(open(path, encoding="utf-8").read()):
        if t[0] == ",":
            fields.append(field)
            field = []
        elif t[0] == ".":
            fields.append(field)
            yield parse_example(fields, attributes, bags)
            fields, field = [], []
        else:
            field.append(t)


def parse_example(fields, attributes, bags):
    bag = None
    if bags:
        bag = int(fields[0][0][1])
        fields = fields[1:]
    values = []
    for a, field in zip(attributes, fields):
        if field == [("?",)]:
            values.append(None)
        elif a["kind"] == "set":
            values.append(frozenset(t[1] for t in field))
        else:
            assert len(field) == 1, field
            values.append(field[0][1])
    return bag, values


MISSING_CONSTANT = object()  # "A = ?" on a known value: a symbol no value equals


def holds(cond, values, index):
    v = values[index[cond["attribute"]]]
    op = cond["operator"]
    if v is None:
        return op == "=" and cond.get("missing", False)
    if "symbols" in cond:
        members = set(cond["symbols"])
        if op == "=":
            return isinstance(v, str) and v in members
        return op == "~" and isinstance(v, frozenset) and not v.isdisjoint(members)
    if "any" in cond:
        return True
    if "other_attribute" in cond:
        w = values[index[cond["other_attribute"]]]
        if op in ("=", "!="):
            if isinstance(v, frozenset):
                return True
            if w is None or type(w) is not type(v):
                return False
            return (v == w) == (op == "=")
        if op in ("<=", ">="):
            return isinstance(v, float) and isinstance(w, float) and (v <= w if op == "<=" else v >= w)
        return False
    constant = MISSING_CONSTANT if "missing" in cond else cond.get("symbol", cond.get("number"))
    is_number = "number" in cond
    if op in ("=", "!="):
        if isinstance(v, frozenset):
            return True
        same = (v == constant) if isinstance(v, str) else (isinstance(v, float) and is_number and v == constant)
        return same == (op == "=")
    if op in ("<=", ">="):
        return isinstance(v, float) and is_number and (v <= constant if op == "<=" else v >= constant)
    inside = isinstance(v, frozenset) and constant in v
    return isinstance(v, frozenset) and (inside if op == "~" else not inside)


def decide(document, rows):
    """The deciding rule (-1 for the default) of the example, or of the bag, whose rows these
    are: the first rule, in order, whose conditions all hold on one of the rows."""
    index = {a["name"]: j for j, a in enumerate(document["attributes"])}
    for r, rule in enumerate(document["rules"]):
        if any(all(holds(c, values, index) for c in rule["conditions"]) for values in rows):
            return r
    return -1


def evaluated(document, data_file, bags):
    """(number, class, rule number) a line, as tolvek-apply numbers them."""
    lines, by_bag, order = [], {}, []
    for i, (bag, values) in enumerate(examples(data_file, document["attributes"], bags)):
        if bags:
            if bag not in by_bag:
                by_bag[bag] = []
                order.append(bag)
            by_bag[bag].append(values)
        else:
            lines.append((i + 1, [values]))
    if bags:
        lines = [(b, by_bag[b]) for b in order]
    result = []
    for number, rows in lines:
        r = decide(document, rows)
        cls = document["default"]["class"] if r < 0 else document["rules"][r]["class"]
        result.append((number, cls, r + 1))
    return result


# ---- the programs


def run(args, cwd, what):
    done = subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit("export_check: %s failed (%d):\n%s%s" % (what, done.returncode, done.stdout, done.stderr))
    return done.stdout


def applied(folder, stem, bags):
    out = run([os.path.join(BIN, "tolvek-apply"), "-c"] + (["-m"] if bags else []) + [stem], folder, "tolvek-apply")
    rows = list(csv.reader(out.splitlines()))[1:]
    return [(int(n), cls, int(rule)) for n, cls, rule, _ in rows]


def table_of(loader):
    """One of scikit-learn's bundled tables as a CSV file's text, the class last."""
    data = loader()
    names = [n.replace(" ", "_").replace("(", "").replace(")", "") for n in data.feature_names]
    lines = [",".join(names + ["class"])]
    for x, y in zip(data.data, data.target):
        lines.append(",".join([repr(float(v)) for v in x] + [str(data.target_names[y])]))
    return "\n".join(lines) + "\n"


def main():
    validator = jsonschema.Draft202012Validator(json.load(open(SCHEMA, encoding="utf-8")))
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    cases = []  # (label, folder, stem, learner options, bags)
    for options in ([], ["-c"], ["-in", "-is", "-!n"], ["-aentropy"], ["-c", "-r", "-a-freq"]):
        cases.append(("orchard", "orchard", options, False))
    for options in (["-m", "-agiven"], ["-m", "-c", "-agiven", "-E0.1"]):
        cases.append(("molecules", "molecules", options, True))
    for name, loader in (("iris", datasets.load_iris), ("wine", datasets.load_wine),
                         ("cancer", datasets.load_breast_cancer)):
        for options in ([], ["-c"]):
            cases.append((name, loader, options, False))
    checked = 0
    for n, (stem, source, options, bags) in enumerate(cases):
        label = "%s %s" % (stem, " ".join(options))
        folder = os.path.join(WORK, "case%d" % n)
        if isinstance(source, str):
            shutil.copytree(os.path.join(EXAMPLES, source), folder)
        else:
            os.makedirs(folder)
            with open(os.path.join(folder, stem + ".csv"), "w") as f:
                f.write(table_of(source))
            run([os.path.join(BIN, "tolvek-import"), "--test-fraction", "0.3", stem + ".csv", stem], folder,
                "tolvek-import " + stem)
        run([os.path.join(BIN, "Halvik")] + options + [stem], folder, "the learner on " + label)
        text = run([os.path.join(BIN, "tolvek-export"), stem], folder, "tolvek-export on " + label)
        document = json.loads(text)
        errors = sorted(validator.iter_errors(document), key=str)
        if errors:
            sys.exit("export_check: %s: the exported JSON does not validate: %s" % (label, errors[0]))
        mine = evaluated(document, os.path.join(folder, stem + ".test"), bags)
        theirs = applied(folder, stem, bags)
        if mine != theirs:
            diff = [(a, b) for a, b in zip(mine, theirs) if a != b][:5]
            sys.exit("export_check: %s: the evaluator and tolvek-apply disagree (%d and %d lines): %s"
                     % (label, len(mine), len(theirs), diff))
        checked += len(mine)
    print("export_check: %d documents validate; %d test lines classified as tolvek-apply does" % (len(cases), checked))


main()
