#!/usr/bin/env python3
"""Writes a generated noisy learning problem: STEM.names, STEM.data and STEM.test.

The family (--family, simple unless named) says what the problem looks like:

simple: ten continuous attributes x0..x9 (0 to 100) and ten nominal ones c0..c9 (values
  v0..v4, all equally frequent); an example is pos when x0 <= 30 and c0 = v1, or x1 >= 80 and
  c1 = v2, or x2 <= 10 and x3 >= 50.
hard: ten continuous attributes of three kinds, x0..x3 uniform on 0 to 100, x4..x6 normal
  (mean 50, deviation 15), x7..x9 integers 0 to 20, and ten nominal ones c0..c9 of 3 to 8
  values whose frequencies fall off as 1, 1/2, 1/3, ... (v0 the most frequent); an example is
  pos when x0 <= 30 and c0 = v1, or x4 >= 70 and c1 != v0, or x7 <= 2 and x1 >= 40, or
  c2 = v2 and c3 = v0 and x5 <= 50, or x2 >= 92 and x8 >= 12.
dense: scikit-learn's make_classification (20 continuous attributes x0..x19, two classes, its
  other defaults, flip_y 0.1: one label in ten drawn at random); needs scikit-learn
  (/usr/bin/python3 with Debian's python3-sklearn). The data and test files are cut from one
  draw, as the problem itself depends on the number of examples drawn.

In simple and hard, one class label in ten is then flipped. STEM.test holds N // 4 examples
(at least one) of the same problem. The same arguments give the same files.

With --bags K (simple and hard) the N examples are instead N bags of about K instances each
(1 to 2K - 1), for multiple-instance learning (-m): every line starts with its bag number, and
a bag is pos when one of its instances meets the rule of its family, before the same flip of
one label in ten.

    scripts/make_problem.py [--family simple|hard|dense] [--bags K] STEM N [SEED]
"""
import argparse
import random
import sys


def simple_instance(rng):
    x = [rng.randrange(10000) / 100 for _ in range(10)]
    c = [rng.randrange(5) for _ in range(10)]
    pos = (x[0] <= 30 and c[0] == 1) or (x[1] >= 80 and c[1] == 2) or (x[2] <= 10 and x[3] >= 50)
    return ["%g" % v for v in x] + ["v%d" % v for v in c], pos


# The hard family's nominal attributes: how many values each has; value i is drawn with a weight
# of 1 / (i + 1).
HARD_SYMBOLS = [4, 5, 3, 6, 8, 4, 5, 7, 3, 6]
HARD_WEIGHTS = [[1 / (i + 1) for i in range(k)] for k in HARD_SYMBOLS]


def hard_instance(rng):
    x = [rng.randrange(10000) / 100 for _ in range(4)]
    x += [round(rng.gauss(50, 15), 2) for _ in range(3)]
    x += [rng.randrange(21) for _ in range(3)]
    c = [rng.choices(range(k), weights)[0] for k, weights in zip(HARD_SYMBOLS, HARD_WEIGHTS)]
    pos = ((x[0] <= 30 and c[0] == 1) or (x[4] >= 70 and c[1] != 0) or (x[7] <= 2 and x[1] >= 40)
           or (c[2] == 2 and c[3] == 0 and x[5] <= 50) or (x[2] >= 92 and x[8] >= 12))
    return ["%g" % v for v in x] + ["v%d" % v for v in c], pos


def rows(n, instance, rng):
    for _ in range(n):
        values, pos = instance(rng)
        if rng.randrange(10) == 0:
            pos = not pos
        yield ", ".join(values) + (", pos.\n" if pos else ", neg.\n")


def bag_rows(n, k, instance, rng, first):
    for b in range(first, first + n):
        bag = [instance(rng) for _ in range(rng.randrange(1, 2 * k))]
        pos = any(p for _, p in bag)
        if rng.randrange(10) == 0:
            pos = not pos
        for values, _ in bag:
            yield "%d, " % b + ", ".join(values) + (", pos.\n" if pos else ", neg.\n")


def write_generated(stem, n, seed, bags, instance, symbols):
    rng = random.Random(seed)
    with open(stem + ".names", "w") as f:
        f.write("pos, neg.\n")
        f.writelines("x%d: continuous.\n" % a for a in range(10))
        f.writelines("c%d: %s.\n" % (a, ", ".join("v%d" % v for v in range(k)))
                     for a, k in enumerate(symbols))
    with open(stem + ".data", "w") as f:
        f.writelines(bag_rows(n, bags, instance, rng, 1) if bags else rows(n, instance, rng))
    with open(stem + ".test", "w") as f:
        test = max(1, n // 4)
        f.writelines(bag_rows(test, bags, instance, rng, n + 1) if bags else rows(test, instance, rng))


def write_dense(stem, n, seed):
    try:
        from sklearn.datasets import make_classification
    except ImportError:
        sys.exit("make_problem.py: --family dense needs scikit-learn, which %s lacks "
                 "(Debian: python3-sklearn; run the script with /usr/bin/python3)" % sys.executable)
    test = max(1, n // 4)
    x, y = make_classification(n_samples=n + test, n_features=20, n_classes=2, flip_y=0.1,
                               random_state=seed)
    with open(stem + ".names", "w") as f:
        f.write("pos, neg.\n")
        f.writelines("x%d: continuous.\n" % a for a in range(20))
    for path, lo, hi in ((stem + ".data", 0, n), (stem + ".test", n, n + test)):
        with open(path, "w") as f:
            f.writelines(", ".join("%g" % v for v in x[i]) + (", pos.\n" if y[i] else ", neg.\n")
                         for i in range(lo, hi))


def main():
    parser = argparse.ArgumentParser(usage=__doc__.rstrip().splitlines()[-1].strip(),
                                     description="Writes a generated noisy learning problem.")
    parser.add_argument("--family", choices=("simple", "hard", "dense"), default="simple")
    parser.add_argument("--bags", type=int, default=0, metavar="K")
    parser.add_argument("stem")
    parser.add_argument("n", type=int)
    parser.add_argument("seed", type=int, nargs="?", default=1)
    args = parser.parse_args()
    if "--bags" in sys.argv[1:] and args.bags < 1:
        parser.error("--bags needs K of 1 or more")
    if args.family == "dense":
        if args.bags:
            parser.error("--bags makes no sense with --family dense: its examples have no instances")
        write_dense(args.stem, args.n, args.seed)
    elif args.family == "hard":
        write_generated(args.stem, args.n, args.seed, args.bags, hard_instance, HARD_SYMBOLS)
    else:
        write_generated(args.stem, args.n, args.seed, args.bags, simple_instance, [5] * 10)


if __name__ == "__main__":
    main()
