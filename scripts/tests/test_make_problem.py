"""make_problem.py writes problems the learner reads whole, the same for the same arguments, and
its default family exactly as it always has (the benchmarks and tests before it used it)."""

import hashlib
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
SCRIPT = REPO / "scripts" / "make_problem.py"
LEARNER = os.environ.get("HALVIK_LEARNER", str(REPO / "build" / "bin" / "Halvik"))


def make(tmp_path, *args):
    return subprocess.run([sys.executable, str(SCRIPT), *args], cwd=tmp_path, capture_output=True,
                          text=True)


def digest(tmp_path, *stems):
    h = hashlib.sha256()
    for stem in stems:
        for suffix in (".names", ".data", ".test"):
            h.update((tmp_path / (stem + suffix)).read_bytes())
    return h.hexdigest()


def test_simple_family_is_unchanged(tmp_path):
    # Files the generator wrote before it had families; --family simple is the same problem.
    assert make(tmp_path, "g", "100", "3").returncode == 0
    assert make(tmp_path, "--bags", "3", "gb", "20", "3").returncode == 0
    assert digest(tmp_path, "g", "gb") == "1417c31e97e3b81b799da405f8e0c057126bc2856f4e24ec3bf9771bb5b6a6a1"
    assert make(tmp_path, "--family", "simple", "s", "100", "3").returncode == 0
    assert digest(tmp_path, "s") == digest(tmp_path, "g")


def have_sklearn():
    return subprocess.run([sys.executable, "-c", "import sklearn"], capture_output=True).returncode == 0


FAMILIES = [
    (["--family", "hard"], []),
    (["--family", "hard", "--bags", "4"], ["-m", "-agiven"]),
    (["--family", "simple"], []),
    pytest.param(["--family", "dense"], [],
                 marks=pytest.mark.skipif(not have_sklearn(), reason="needs scikit-learn")),
]


@pytest.mark.skipif(not os.access(LEARNER, os.X_OK), reason="no learner built (HALVIK_LEARNER)")
@pytest.mark.parametrize("family, options", FAMILIES)
def test_the_learner_reads_every_line(tmp_path, family, options):
    assert make(tmp_path, *family, "p", "200", "5").returncode == 0
    # The same arguments write the same files; another seed another problem.
    first = digest(tmp_path, "p")
    assert make(tmp_path, *family, "p", "200", "5").returncode == 0
    assert digest(tmp_path, "p") == first
    assert make(tmp_path, *family, "q", "200", "6").returncode == 0
    assert digest(tmp_path, "q") != first

    names = (tmp_path / "p.names").read_text().splitlines()
    assert names[0] == "pos, neg."
    width = len(names) - 1 + (1 if "--bags" in family else 0)
    lines = {s: (tmp_path / ("p" + s)).read_text().splitlines() for s in (".data", ".test")}
    for line in lines[".data"] + lines[".test"]:
        assert len(line.split(", ")) == width + 1 and line.endswith((", pos.", ", neg.")), line
    classes = {line.rsplit(", ", 1)[1] for line in lines[".data"]}
    assert classes == {"pos.", "neg."}

    run = subprocess.run([LEARNER, *options, "p"], cwd=tmp_path, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    both = run.stdout + run.stderr
    assert not re.search(r"p\.(names|data|test):\d+:", both), both
    # Every line read: the learner counts as many examples (instances with -m) as were written.
    assert "(%d datapoints)" % len(lines[".data"]) in re.search(r"^Train error rate:.*$", both, re.M).group(0)
    assert "(%d datapoints)" % len(lines[".test"]) in re.search(r"^Test error rate:.*$", both, re.M).group(0)


@pytest.mark.parametrize("args, message", [
    (["--bags", "0", "p", "10"], "--bags needs K of 1 or more"),
    (["--family", "dense", "--bags", "3", "p", "10"], "--bags makes no sense with --family dense"),
    (["--family", "odd", "p", "10"], "invalid choice: 'odd'"),
])
def test_usage_errors(tmp_path, args, message):
    run = make(tmp_path, *args)
    assert run.returncode == 2 and message in run.stderr
    assert not (tmp_path / "p.data").exists()


def test_dense_without_scikit_learn_says_what_is_missing(tmp_path):
    # An interpreter that cannot import scikit-learn: the generator's import is made to fail.
    blocker = tmp_path / "block"
    blocker.mkdir()
    (blocker / "sklearn.py").write_text("raise ImportError('blocked')\n")
    run = subprocess.run([sys.executable, str(SCRIPT), "--family", "dense", "p", "10"], cwd=tmp_path,
                         capture_output=True, text=True, env={**os.environ, "PYTHONPATH": str(blocker)})
    assert run.returncode == 1 and "needs scikit-learn" in run.stderr and "python3-sklearn" in run.stderr
