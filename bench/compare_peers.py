#!/usr/bin/python3
"""Times the learner against two tree learners on the same generated problems.

For each n it writes a noisy problem (scripts/make_problem.py: 10 continuous and 10 nominal
attributes, hidden conjunctive rules, 10% class noise) with a fixed test set, runs Halvik on
its names/data/test files and, when they are installed, R's rpart and scikit-learn's
DecisionTreeClassifier on CSV copies of the same rows, each as a whole process with its
defaults. It prints a table (seconds, peak memory, test error) and plots time against n on
log-log axes. It also times loading alone: `Halvik -N` (data and test files read, values
counted, grammar completed) against pandas' read_csv of the CSV copies, in MB/s of the
learner's files.

    bench/compare_peers.py [--sizes 10000,100000] [--halvik build/bin/Halvik] [--out DIR]

Needs /usr/bin/time; the peers need r-cran-rpart, python3-sklearn and python3-pandas, the plot
python3-matplotlib. A program that is missing is left out of the table.
"""
import argparse
import math
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

RPART = r"""
library(rpart)
args <- commandArgs(trailingOnly = TRUE)
train <- read.csv(args[1], stringsAsFactors = TRUE)
test <- read.csv(args[2], stringsAsFactors = TRUE)
model <- rpart(class ~ ., data = train, method = "class")
predicted <- predict(model, test, type = "class")
cat(sprintf("error %.4f\n", mean(predicted != test$class)))
"""

SKLEARN = r"""
import sys
import pandas
from sklearn.tree import DecisionTreeClassifier
train = pandas.read_csv(sys.argv[1])
test = pandas.read_csv(sys.argv[2])
both = pandas.get_dummies(pandas.concat([train, test]).drop(columns=["class"]))
x_train, x_test = both.iloc[: len(train)], both.iloc[len(train):]
model = DecisionTreeClassifier().fit(x_train, train["class"])
print("error %.4f" % (model.predict(x_test) != test["class"]).mean())
"""

READ_CSV = r"""
import sys
import pandas
for path in sys.argv[1:]:
    pandas.read_csv(path)
"""


def to_csv(data_path, csv_path):
    """Data lines 'v, v, ..., class.' as CSV rows under the attribute names."""
    header = ["x%d" % a for a in range(10)] + ["c%d" % a for a in range(10)] + ["class"]
    with open(data_path) as src, open(csv_path, "w") as dst:
        dst.write(",".join(header) + "\n")
        for line in src:
            dst.write(line.strip().rstrip(".").replace(", ", ",") + "\n")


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


def peer_error(out):
    return float(out.split()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default="10000,100000")
    parser.add_argument("--halvik", default=os.path.join(ROOT, "build", "bin", "Halvik"))
    parser.add_argument("--out", default=os.path.join(ROOT, "build", "compare_peers"))
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "rpart.R"), "w") as f:
        f.write(RPART)
    with open(os.path.join(args.out, "sklearn_tree.py"), "w") as f:
        f.write(SKLEARN)
    with open(os.path.join(args.out, "read_csv.py"), "w") as f:
        f.write(READ_CSV)
    have_r = shutil.which("Rscript") is not None
    have_sklearn = subprocess.run(["/usr/bin/python3", "-c", "import sklearn, pandas"],
                                  capture_output=True).returncode == 0

    # One test set for every n, drawn with a seed of its own.
    subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "make_problem.py"), "fixed",
                    "40000", "2"], cwd=args.out, check=True)
    rows, loads = [], []
    for n in sizes:
        stem = "p%d" % n
        subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "make_problem.py"), stem,
                        str(n)], cwd=args.out, check=True)
        shutil.copy(os.path.join(args.out, "fixed.data"), os.path.join(args.out, stem + ".test"))
        to_csv(os.path.join(args.out, stem + ".data"), os.path.join(args.out, stem + ".csv"))
        to_csv(os.path.join(args.out, stem + ".test"), os.path.join(args.out, stem + "_test.csv"))
        s, mb, out = timed([os.path.abspath(args.halvik), stem], args.out)
        rows.append(("Halvik", n, s, mb, halvik_error(out)))
        size = sum(os.path.getsize(os.path.join(args.out, stem + suffix)) for suffix in (".data", ".test"))
        load_s = timed([os.path.abspath(args.halvik), "-N", stem], args.out)[0]
        pandas_s = float("nan")
        if have_sklearn:
            pandas_s = timed(["/usr/bin/python3", "read_csv.py", stem + ".csv", stem + "_test.csv"], args.out)[0]
        loads.append((n, size / 1e6, load_s, pandas_s))
        if have_r:
            s, mb, out = timed(["Rscript", "rpart.R", stem + ".csv", stem + "_test.csv"], args.out)
            rows.append(("rpart", n, s, mb, peer_error(out)))
        if have_sklearn:
            s, mb, out = timed(["/usr/bin/python3", "sklearn_tree.py", stem + ".csv",
                                stem + "_test.csv"], args.out)
            rows.append(("scikit-learn", n, s, mb, peer_error(out)))

    print("| program | n | seconds | peak MB | test error |")
    print("|---|---|---|---|---|")
    for program, n, s, mb, err in rows:
        print("| %s | %d | %.2f | %.0f | %.2f%% |" % (program, n, s, mb, 100 * err))
    print()
    print("| program | growth exponent, %d to %d |" % (sizes[0], sizes[-1]))
    print("|---|---|")
    for program in sorted({r[0] for r in rows}):
        times = {r[1]: r[2] for r in rows if r[0] == program}
        if len(sizes) > 1 and times.get(sizes[0], 0) > 0:
            print("| %s | %.2f |" % (program, math.log(times[sizes[-1]] / times[sizes[0]]) /
                                     math.log(sizes[-1] / sizes[0])))
    print()
    print("| loading | MB | Halvik -N seconds | MB/s | pandas read_csv seconds |")
    print("|---|---|---|---|---|")
    for n, size, load_s, pandas_s in loads:
        print("| %d | %.0f | %.2f | %.0f | %.2f |" % (n, size, load_s, size / load_s if load_s > 0 else float("inf"), pandas_s))
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        return
    for program in sorted({r[0] for r in rows}):
        points = [(r[1], r[2]) for r in rows if r[0] == program]
        plt.loglog([p[0] for p in points], [p[1] for p in points], marker="o", label=program)
    plt.xlabel("training examples")
    plt.ylabel("seconds, whole process")
    plt.legend()
    plt.grid(True, which="both", alpha=0.3)
    plt.savefig(os.path.join(args.out, "compare_peers.png"), dpi=100)
    print("plot: %s" % os.path.join(args.out, "compare_peers.png"))


if __name__ == "__main__":
    main()
