#!/usr/bin/env python3
"""Writes a generated noisy learning problem: STEM.names, STEM.data and STEM.test.

Ten continuous attributes x0..x9 (0 to 100) and ten nominal ones c0..c9 (values v0..v4); an
example is pos when x0 <= 30 and c0 = v1, or x1 >= 80 and c1 = v2, or x2 <= 10 and x3 >= 50;
then one class label in ten is flipped. The same seed gives the same files.

With --bags K the N examples are instead N bags of about K instances each (1 to 2K - 1), for
multiple-instance learning (-m): every line starts with its bag number, and a bag is pos when
one of its instances meets the rule above, before the same flip of one label in ten.

    scripts/make_problem.py [--bags K] STEM N [SEED]
"""
import random
import sys


def rows(n, rng):
    for _ in range(n):
        x = [rng.randrange(10000) / 100 for _ in range(10)]
        c = [rng.randrange(5) for _ in range(10)]
        pos = (x[0] <= 30 and c[0] == 1) or (x[1] >= 80 and c[1] == 2) or (x[2] <= 10 and x[3] >= 50)
        if rng.randrange(10) == 0:
            pos = not pos
        values = ["%g" % v for v in x] + ["v%d" % v for v in c]
        yield ", ".join(values) + (", pos.\n" if pos else ", neg.\n")


def instance(rng):
    x = [rng.randrange(10000) / 100 for _ in range(10)]
    c = [rng.randrange(5) for _ in range(10)]
    pos = (x[0] <= 30 and c[0] == 1) or (x[1] >= 80 and c[1] == 2) or (x[2] <= 10 and x[3] >= 50)
    return ["%g" % v for v in x] + ["v%d" % v for v in c], pos


def bag_rows(n, k, rng, first):
    for b in range(first, first + n):
        bag = [instance(rng) for _ in range(rng.randrange(1, 2 * k))]
        pos = any(p for _, p in bag)
        if rng.randrange(10) == 0:
            pos = not pos
        for values, _ in bag:
            yield "%d, " % b + ", ".join(values) + (", pos.\n" if pos else ", neg.\n")


def main():
    args = sys.argv[1:]
    bags = 0
    if len(args) >= 2 and args[0] == "--bags":
        bags = int(args[1])
        args = args[2:]
    if len(args) not in (2, 3) or (len(sys.argv) > 1 and sys.argv[1] == "--bags" and bags < 1):
        sys.exit(__doc__)
    stem, n = args[0], int(args[1])
    rng = random.Random(int(args[2]) if len(args) == 3 else 1)
    with open(stem + ".names", "w") as f:
        f.write("pos, neg.\n")
        f.writelines("x%d: continuous.\n" % a for a in range(10))
        f.writelines("c%d: v0, v1, v2, v3, v4.\n" % a for a in range(10))
    with open(stem + ".data", "w") as f:
        f.writelines(bag_rows(n, bags, rng, 1) if bags else rows(n, rng))
    with open(stem + ".test", "w") as f:
        test = max(1, n // 4)
        f.writelines(bag_rows(test, bags, rng, n + 1) if bags else rows(test, rng))


if __name__ == "__main__":
    main()
