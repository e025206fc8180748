import os
import re
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

REPO = Path(__file__).resolve().parents[2]
EXAMPLES = REPO / "examples"

# Tests run against the learner of this checkout unless one is named.
if not os.environ.get("HALVIK_LEARNER") and (REPO / "build" / "bin" / "Halvik").is_file():
    os.environ["HALVIK_LEARNER"] = str(REPO / "build" / "bin" / "Halvik")


def read_example(path, columns, kinds, bags=False):
    """A data file of the examples (one example a line) as a frame, its classes and its bags:
    "?" is missing, a set field is its blank-separated members."""
    rows = []
    for line in Path(path).read_text().splitlines():
        line = line.split("%")[0].strip()
        if line:
            rows.append([f.strip() for f in line.rstrip(".").split(",")])
    first = 1 if bags else 0
    data = {}
    for j, (name, kind) in enumerate(zip(columns, kinds), first):
        cells = [r[j] for r in rows]
        if kind == "continuous":
            data[name] = [np.nan if c == "?" else float(c) for c in cells]
        elif kind == "set":
            data[name] = [None if c == "?" else frozenset(c.split()) for c in cells]
        else:
            data[name] = [None if c == "?" else c for c in cells]
    return pd.DataFrame(data), np.array([r[-1] for r in rows]), np.array([int(r[0]) for r in rows]) if bags else None


ORCHARD = (["colour", "weight", "shape", "marks"], ["nominal", "continuous", "nominal", "set"])
MOLECULES = (["reach", "dipole", "site", "groups"], ["continuous", "continuous", "nominal", "set"])


@pytest.fixture(scope="session")
def orchard():
    train = read_example(EXAMPLES / "orchard" / "orchard.data", *ORCHARD)
    test = read_example(EXAMPLES / "orchard" / "orchard.test", *ORCHARD)
    return train[:2], test[:2], (EXAMPLES / "orchard" / "orchard.gram").read_text()


@pytest.fixture(scope="session")
def molecules():
    train = read_example(EXAMPLES / "molecules" / "molecules.data", *MOLECULES, bags=True)
    test = read_example(EXAMPLES / "molecules" / "molecules.test", *MOLECULES, bags=True)
    return train, test


def error_rate_line(output, which):
    """The rate in percent of the learner's "Train error rate:" or "Test error rate:" line."""
    m = re.search(r"^%s error rate: +([0-9.]+)%%" % which, output, re.M)
    assert m, output
    return float(m.group(1))
