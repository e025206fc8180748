#!/usr/bin/env python3
"""Writes a generated noisy learning problem: STEM.names, STEM.data and STEM.test.

Ten continuous attributes x0..x9 (0 to 100) and ten nominal ones c0..c9 (values v0..v4); an
example is pos when x0 <= 30 and c0 = v1, or x1 >= 80 and c1 = v2, or x2 <= 10 and x3 >= 50;
then one class label in ten is flipped. The same seed gives the same files.

    scripts/make_problem.py STEM N [SEED]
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


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    stem, n = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) == 4 else 1)
    with open(stem + ".names", "w") as f:
        f.write("pos, neg.\n")
        f.writelines("x%d: continuous.\n" % a for a in range(10))
        f.writelines("c%d: v0, v1, v2, v3, v4.\n" % a for a in range(10))
    with open(stem + ".data", "w") as f:
        f.writelines(rows(n, rng))
    with open(stem + ".test", "w") as f:
        f.writelines(rows(max(1, n // 4), rng))


if __name__ == "__main__":
    main()
