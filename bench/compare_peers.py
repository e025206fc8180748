#!/usr/bin/python3
"""Times the learner against two tree learners on the same generated problems.

For each problem family and each n it writes a noisy problem with scripts/make_problem.py,
runs Halvik on its names/data/test files and, when they are installed, R's rpart and
scikit-learn's DecisionTreeClassifier on CSV copies of the same rows, each as a whole process
(read the files, learn, score the test rows), single-threaded as they are. The peers run twice:
rpart with its defaults and with xval=0 (no cross-validation of the pruning), the tree with
its defaults and with max_leaf_nodes=64. The families:

simple  make_problem.py's default problem (10 continuous and 10 nominal attributes, three
        hidden conjunctive rules, 10% class noise); every n is tested on one fixed test set.
hard    --family hard: five hidden rules, one with a != condition, skewed symbol frequencies,
        uniform, normal and integer attributes; one fixed test set.
dense   --family dense: scikit-learn's make_classification, 20 continuous attributes; each n
        is tested on the n / 4 rows drawn with it.
bags    the multiple-instance problem: n bags of about --bag-size instances of the simple
        problem (--bags), learnt with -m -agiven; the peers learn from one row per bag
        summarising its instances (per continuous attribute the least, greatest and mean
        value, per symbol the share of instances that have it, and the bag's size). Errors are
        bag errors; the learner's comes from tolvek-apply -m (untimed) on its hypothesis.

It prints, per family, a table (seconds, peak memory, test error, and the learner's seconds and
peak memory over each peer's), the growth exponents from the least n to the greatest, and the
speed of loading alone: `Halvik -N` (data and test files read, values counted, grammar
completed) against pandas' read_csv of the CSV copies, in MB/s of the learner's files. It
plots time against n on log-log axes, one plot per family (compare_peers_FAMILY.png in DIR).

    bench/compare_peers.py [--families simple,hard,dense,bags | all] [--sizes 10000,100000]
                           [--halvik build/bin/Halvik] [--halvik-options "-j1"] [--out DIR]
                           [--bag-size 6] [--callgrind] [--one-thread]

The families default to simple alone, the problem this script always timed. --halvik-options
adds options to every run of the learner; --one-thread times it a second time on one thread
(-j1), as the row "Halvik -j1", beside its default run on every core. --callgrind also runs the learner once per problem
under valgrind's callgrind (tens of times slower: keep the sizes small) and prints the
instructions executed and the functions that execute most of them, with their share and
call count (a build with -fno-inline gives call counts for the small coverage tests, which
stand for the walks and example visits: the learner itself keeps no count of them).

Needs /usr/bin/time; the peers need r-cran-rpart, python3-sklearn and python3-pandas, the
dense family python3-sklearn, the plot python3-matplotlib, --callgrind valgrind. A program that
is missing is left out of the table.
"""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys
from collections import defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MAKE_PROBLEM = os.path.join(ROOT, "scripts", "make_problem.py")
FAMILIES = ("simple", "hard", "dense", "bags")
# A test set of its own seed for the families whose problem does not depend on n.
# (its stem, make_problem.py's options): 40 000 examples drawn with seed 2.
FIXED_TEST = {"simple": ("fixed_simple", []), "hard": ("fixed_hard", ["--family", "hard"])}

RPART = r"""
library(rpart)
args <- commandArgs(trailingOnly = TRUE)
train <- read.csv(args[1], stringsAsFactors = TRUE)
test <- read.csv(args[2], stringsAsFactors = TRUE)
control <- if (args[3] == "default") rpart.control() else rpart.control(xval = as.integer(args[3]))
model <- rpart(class ~ ., data = train, method = "class", control = control)
predicted <- predict(model, test, type = "class")
cat(sprintf("error %.4f\n", mean(predicted != test$class)))
"""

SKLEARN = r"""
import sys
import pandas
from sklearn.tree import DecisionTreeClassifier
train = pandas.read_csv(sys.argv[1])
test = pandas.read_csv(sys.argv[2])
leaves = None if sys.argv[3] == "default" else int(sys.argv[3])
both = pandas.get_dummies(pandas.concat([train, test]).drop(columns=["class"]))
x_train, x_test = both.iloc[: len(train)], both.iloc[len(train):]
model = DecisionTreeClassifier(max_leaf_nodes=leaves).fit(x_train, train["class"])
print("error %.4f" % (model.predict(x_test) != test["class"]).mean())
"""

READ_CSV = r"""
import sys
import pandas
for path in sys.argv[1:]:
    pandas.read_csv(path)
"""

# Each peer: its name in the tables, its interpreter and script, and its last argument.
PEERS = [("rpart", "rpart.R", "default"), ("rpart xval=0", "rpart.R", "0"),
         ("scikit-learn", "sklearn_tree.py", "default"),
         ("scikit-learn 64 leaves", "sklearn_tree.py", "64")]


def read_names(names_path):
    """[(attribute, kind, values)] of a names file as make_problem.py writes it."""
    attributes = []
    with open(names_path) as f:
        next(f)
        for line in f:
            name, rest = line.split(":", 1)
            rest = rest.strip().rstrip(".")
            values = None if rest == "continuous" else [v.strip() for v in rest.split(",")]
            attributes.append((name.strip(), values))
    return attributes


def fields(line):
    return line.strip().rstrip(".").split(", ")


def to_csv(names_path, data_path, csv_path):
    """Data lines 'v, v, ..., class.' as CSV rows under the attribute names."""
    header = [name for name, _ in read_names(names_path)] + ["class"]
    with open(data_path) as src, open(csv_path, "w") as dst:
        dst.write(",".join(header) + "\n")
        for line in src:
            dst.write(",".join(fields(line)) + "\n")


def bag_summary_csv(names_path, data_path, csv_path):
    """Bag lines 'bag, v, ..., class.' as one CSV row per bag: per continuous attribute the
    least, greatest and mean value of its instances, per symbol the share that has it."""
    attributes = read_names(names_path)
    header = ["size"]
    for name, values in attributes:
        header += ["%s_%s" % (name, s) for s in (("min", "max", "mean") if values is None else values)]
    bags = defaultdict(list)
    labels = {}
    with open(data_path) as src:
        for line in src:
            f = fields(line)
            bags[f[0]].append(f[1:-1])
            labels[f[0]] = f[-1]
    with open(csv_path, "w") as dst:
        dst.write(",".join(header + ["class"]) + "\n")
        for bag, instances in bags.items():
            row = [str(len(instances))]
            for j, (_, values) in enumerate(attributes):
                column = [inst[j] for inst in instances]
                if values is None:
                    numbers = [float(v) for v in column]
                    row += ["%g" % min(numbers), "%g" % max(numbers), "%g" % (sum(numbers) / len(numbers))]
                else:
                    row += ["%g" % (column.count(v) / len(column)) for v in values]
            dst.write(",".join(row + [labels[bag]]) + "\n")


def timed(command, cwd):
    """(seconds, peak MB, stdout) of one whole process, from /usr/bin/time."""
    result = subprocess.run(["/usr/bin/time", "-f", "TIME %e %M"] + command, cwd=cwd,
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (command[0], result.stderr[-500:]))
    line = [l for l in result.stderr.splitlines() if l.startswith("TIME ")][-1]
    _, seconds, kb = line.split()
    return float(seconds), int(kb) / 1024, result.stdout


def halvik_error(out):
    for line in out.splitlines():
        if line.startswith("Test error rate:"):
            return float(line.split()[3].rstrip("%")) / 100
    return float("nan")


def bag_error(apply_program, stem, cwd):
    """The share of test bags whose class tolvek-apply -m predicts wrongly from stem.hyp."""
    truth = {}
    with open(os.path.join(cwd, stem + ".test")) as f:
        for line in f:
            fs = fields(line)
            truth[fs[0]] = fs[-1]
    out = subprocess.run([apply_program, "-m", stem], cwd=cwd, capture_output=True, text=True,
                         check=True).stdout
    wrong = total = 0
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 4 and parts[0] in truth:
            total += 1
            wrong += parts[1] != truth[parts[0]]
    return wrong / total if total else float("nan")


def peer_error(out):
    return float(out.split()[-1])


def make_problem(family, stem, n, bag_size, cwd):
    command = ["/usr/bin/python3" if family == "dense" else sys.executable, MAKE_PROBLEM]
    if family == "bags":
        command += ["--bags", str(bag_size)]
    elif family != "simple":
        command += ["--family", family]
    subprocess.run(command + [stem, str(n)], cwd=cwd, check=True)


# A line of callgrind_annotate: instructions, share, marker (< a caller, * the function itself),
# file:function, the calls of a caller line, the object.
ANNOTATED = re.compile(r"^\s*([\d,]+) \(\s*([\d.]+)%\)\s+(<|\*)?\s*[^:\s]*:(.*?)(?: \(([\d,]+)x\))? \[")


def callgrind(halvik, options, stem, cwd):
    """Instructions executed by one run of the learner; its costliest functions by their own
    instructions, as (share, function, calls)."""
    out_file = os.path.join(cwd, stem + ".callgrind")
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file,
                    halvik] + options + [stem], cwd=cwd, capture_output=True, check=True)
    text = subprocess.run(["callgrind_annotate", "--tree=caller", "--inclusive=no", out_file],
                          capture_output=True, text=True, check=True).stdout
    total = re.search(r"^\s*([\d,]+) \(100\.0%\)\s+PROGRAM TOTALS", text, re.M)
    functions, calls = [], 0
    for line in text.splitlines():
        m = ANNOTATED.match(line)
        if not m:
            calls = 0
        elif m.group(3) == "<":
            calls += int((m.group(5) or "0").replace(",", ""))
        elif m.group(3) == "*":
            functions.append((float(m.group(2)), m.group(4), calls))
            calls = 0
    functions.sort(key=lambda f: -f[0])
    return (total.group(1) if total else "?"), functions[:8]


def growth(rows, family, sizes):
    lines = []
    for program in dict.fromkeys(r[1] for r in rows if r[0] == family):
        times = {r[2]: r[3] for r in rows if r[0] == family and r[1] == program}
        if len(sizes) > 1 and times.get(sizes[0], 0) > 0 and sizes[-1] in times:
            lines.append("| %s | %.2f |" % (program, math.log(times[sizes[-1]] / times[sizes[0]]) /
                                            math.log(sizes[-1] / sizes[0])))
    return lines


def plot(rows, family, out):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        return None
    plt.figure()
    for program in dict.fromkeys(r[1] for r in rows if r[0] == family):
        points = [(r[2], r[3]) for r in rows if r[0] == family and r[1] == program]
        plt.loglog([p[0] for p in points], [p[1] for p in points], marker="o", label=program)
    plt.title("%s problem" % family)
    plt.xlabel("training bags" if family == "bags" else "training examples")
    plt.ylabel("seconds, whole process")
    plt.legend()
    plt.grid(True, which="both", alpha=0.3)
    path = os.path.join(out, "compare_peers_%s.png" % family)
    plt.savefig(path, dpi=100)
    plt.close()
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--families", default="simple",
                        help="comma-separated, of %s; or all" % ", ".join(FAMILIES))
    parser.add_argument("--sizes", default="10000,100000")
    parser.add_argument("--halvik", default=os.path.join(ROOT, "build", "bin", "Halvik"))
    parser.add_argument("--halvik-options", default="", help="added to every run of the learner")
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "compare_peers"))
    parser.add_argument("--bag-size", type=int, default=6)
    parser.add_argument("--callgrind", action="store_true")
    parser.add_argument("--one-thread", action="store_true",
                        help="also time the learner on one thread (-j1), as the row Halvik -j1")
    args = parser.parse_args()
    families = FAMILIES if args.families == "all" else args.families.split(",")
    for family in families:
        if family not in FAMILIES:
            parser.error("unknown family %s (one of %s)" % (family, ", ".join(FAMILIES)))
    sizes = [int(s) for s in args.sizes.split(",")]
    halvik = os.path.abspath(args.halvik)
    apply_program = os.path.join(os.path.dirname(halvik), "tolvek-apply")
    os.makedirs(args.out, exist_ok=True)
    for name, text in (("rpart.R", RPART), ("sklearn_tree.py", SKLEARN), ("read_csv.py", READ_CSV)):
        with open(os.path.join(args.out, name), "w") as f:
            f.write(text)
    have_r = shutil.which("Rscript") is not None and subprocess.run(
        ["Rscript", "-e", "library(rpart)"], capture_output=True).returncode == 0
    have_sklearn = subprocess.run(["/usr/bin/python3", "-c", "import sklearn, pandas"],
                                  capture_output=True).returncode == 0
    if "dense" in families and not have_sklearn:
        sys.exit("compare_peers.py: the dense family needs /usr/bin/python3 with scikit-learn "
                 "(Debian: python3-sklearn)")
    if "bags" in families and not os.access(apply_program, os.X_OK):
        sys.exit("compare_peers.py: the bags family needs %s for the bag errors" % apply_program)
    peers = [p for p in PEERS if (have_r if p[1].endswith(".R") else have_sklearn)]

    rows, loads, profiles = [], [], []
    for family in families:
        if family in FIXED_TEST:
            fixed, family_options = FIXED_TEST[family]
            subprocess.run([sys.executable, MAKE_PROBLEM] + family_options + [fixed, "40000", "2"],
                           cwd=args.out, check=True)
        options = (["-m", "-agiven"] if family == "bags" else []) + args.halvik_options.split()
        for n in sizes:
            stem = "%s%d" % (family, n)
            make_problem(family, stem, n, args.bag_size, args.out)
            if family in FIXED_TEST:
                shutil.copy(os.path.join(args.out, FIXED_TEST[family][0] + ".data"),
                            os.path.join(args.out, stem + ".test"))
            path = lambda suffix: os.path.join(args.out, stem + suffix)
            convert = bag_summary_csv if family == "bags" else to_csv
            convert(path(".names"), path(".data"), path(".csv"))
            convert(path(".names"), path(".test"), path("_test.csv"))
            s, mb, out = timed([halvik] + options + [stem], args.out)
            error = bag_error(apply_program, stem, args.out) if family == "bags" else halvik_error(out)
            rows.append((family, "Halvik", n, s, mb, error))
            if args.one_thread:
                s, mb, out = timed([halvik, "-j1"] + options + [stem], args.out)
                error = bag_error(apply_program, stem, args.out) if family == "bags" else halvik_error(out)
                rows.append((family, "Halvik -j1", n, s, mb, error))
            for name, script, last in peers:
                interpreter = "Rscript" if script.endswith(".R") else "/usr/bin/python3"
                s, mb, out = timed([interpreter, script, stem + ".csv", stem + "_test.csv", last], args.out)
                rows.append((family, name, n, s, mb, peer_error(out)))
            if family != "bags":
                size = os.path.getsize(path(".data")) + os.path.getsize(path(".test"))
                load_s = timed([halvik, "-N", stem], args.out)[0]
                pandas_s = float("nan")
                if have_sklearn:
                    pandas_s = timed(["/usr/bin/python3", "read_csv.py", stem + ".csv", stem + "_test.csv"],
                                     args.out)[0]
                loads.append((family, n, size / 1e6, load_s, pandas_s))
            if args.callgrind:
                profiles.append((family, n) + callgrind(halvik, options, stem, args.out))

    for family in families:
        print("## %s" % family)
        print()
        print("| program | n | seconds | peak MB | test error | Halvik seconds / its | Halvik MB / its |")
        print("|---|---|---|---|---|---|---|")
        learner = {r[2]: r for r in rows if r[0] == family and r[1] == "Halvik"}
        for _, program, n, s, mb, err in (r for r in rows if r[0] == family):
            mine = learner[n]
            print("| %s | %d | %.2f | %.0f | %.2f%% | %s | %s |" % (
                program, n, s, mb, 100 * err, "%.2f" % (mine[3] / s) if s > 0 else "-",
                "%.2f" % (mine[4] / mb) if mb > 0 else "-"))
        lines = growth(rows, family, sizes)
        if lines:
            print()
            print("| program | growth exponent, %d to %d |" % (sizes[0], sizes[-1]))
            print("|---|---|")
            print("\n".join(lines))
        family_loads = [l for l in loads if l[0] == family]
        if family_loads:
            print()
            print("| loading | MB | Halvik -N seconds | MB/s | pandas read_csv seconds |")
            print("|---|---|---|---|---|")
            for _, n, size, load_s, pandas_s in family_loads:
                print("| %d | %.0f | %.2f | %.0f | %.2f |" % (
                    n, size, load_s, size / load_s if load_s > 0 else float("inf"), pandas_s))
        for _, n, total, top in (p for p in profiles if p[0] == family):
            print()
            print("callgrind, n = %d: %s instructions; own share, calls, function:" % (n, total))
            for share, function, calls in top:
                print("  %5.2f%%  %10d  %s" % (share, calls, function[:100]))
        path = plot(rows, family, args.out)
        if path:
            print()
            print("plot: %s" % path)
        print()


if __name__ == "__main__":
    main()
