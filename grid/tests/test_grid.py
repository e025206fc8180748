"""tolvek-grid against the real learner: the grid file, the rows, resuming, and the three engines.

Run from the repository's top folder after the build (make test-grid); the program and the
learner come from build/bin unless TOLVEK_GRID and HALVIK_LEARNER name others. GNU Parallel and
Slurm are tested when they are there (Slurm: SLURM_CONF names a running cluster, as .ci/run
starts one); in CI their absence is a failure, elsewhere a skip.
"""
import csv
import os
import shutil
import signal
import subprocess
import time
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
GRID = os.environ.get("TOLVEK_GRID") or str(REPO / "build" / "bin" / "tolvek-grid")
LEARNER = os.environ.get("HALVIK_LEARNER") or str(REPO / "build" / "bin" / "Halvik")
EXAMPLES = REPO / "examples"
IN_CI = bool(os.environ.get("CI"))
TIMES = ("learning_time", "wall_time")


def missing(what):
    """A tool a test needs is not here: a failure in CI, a skip elsewhere."""
    if IN_CI:
        pytest.fail("%s is missing in CI" % what)
    pytest.skip("%s is missing" % what)


def run_grid(*args, cwd=None, env=None):
    return subprocess.run([GRID, *map(str, args)], cwd=cwd, env=env, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=600)


def rows(out):
    with open(Path(out) / "results.csv", newline="") as f:
        return list(csv.DictReader(f))


def without_times(table):
    return [{k: v for k, v in row.items() if k not in TIMES} for row in table]


def write_grid(folder, text):
    path = Path(folder) / "g.grid"
    path.write_text(text)
    return path


# A small grid over both examples that has a single run, a cross-validation, a boosting run and
# a failing option set (the learner refuses -r with -aentropy): 2 x 2 x 3 x 2 = 24 cells.
SMALL = """\
# two problems; the second needs its own options
data: {examples}/orchard/orchard | {examples}/molecules/molecules -m -agiven
options: default | -r -aentropy
runs: single | -k3 | -B2
seeds: {seeds}
"""


@pytest.fixture(scope="module")
def small_grid(tmp_path_factory):
    folder = tmp_path_factory.mktemp("small")
    grid = write_grid(folder, SMALL.format(examples=EXAMPLES, seeds="1 2"))
    done = run_grid("--learner", LEARNER, "-j", 3, "--no-plot", "-o", folder / "local", grid)
    return folder, grid, done


def learner_output(stem, *options):
    """What the learner writes for one run on a copy of a stem's files, as a cell runs it."""
    return subprocess.run([LEARNER, *options, stem.name], cwd=stem.parent, capture_output=True, text=True).stdout


def test_rows_hold_the_learners_summary_and_failures(small_grid, tmp_path):
    folder, _, done = small_grid
    assert done.returncode == 2, done.stderr  # some learners failed, every cell ran
    table = rows(folder / "local")
    assert len(table) == 24
    # Grid order: data sets, then option sets, runs, seeds.
    assert [(r["data"].split("/")[-1], r["options"], r["run"], r["seed"]) for r in table[:7]] == [
        ("orchard", "default", "single", "1"), ("orchard", "default", "single", "2"),
        ("orchard", "default", "-k3", "1"), ("orchard", "default", "-k3", "2"),
        ("orchard", "default", "-B2", "1"), ("orchard", "default", "-B2", "2"),
        ("orchard", "-r -aentropy", "single", "1")]

    # The single run's fields are the learner's own summary lines.
    copy = tmp_path / "orchard"
    shutil.copytree(EXAMPLES / "orchard", copy)
    out = learner_output(copy / "orchard")
    single = table[0]
    assert single["status"] == "0" and single["last_line"] == ""
    assert "Train error rate:  %s%% +/- %s%% " % (single["train_error"], single["train_sd"]) in out
    assert "Test error rate:   %s%% +/- %s%% " % (single["test_error"], single["test_sd"]) in out
    assert "Hypothesis size:   %s rules, %s conditions" % (single["rules"], single["conditions"]) in out
    assert single["cv_error"] == ""

    cv = table[2]
    assert "Average error: %s%% +/- %s%%" % (cv["cv_error"], cv["cv_sd"]) in learner_output(copy / "orchard", "-k3")
    assert cv["train_error"] == cv["test_error"] == cv["rules"] == ""
    boost = table[4]
    assert boost["train_error"] and boost["test_error"] and boost["cv_error"] == ""

    # Multiple-instance cells got the data set's own options.
    mip = [r for r in table if "molecules" in r["data"] and r["options"] == "default" and r["run"] == "single"]
    assert mip and all(r["status"] == "0" for r in mip)
    assert "Test error rate:   %s%%" % mip[0]["test_error"] in learner_output(
        shutil.copytree(EXAMPLES / "molecules", tmp_path / "molecules") / "molecules", "-m", "-agiven")

    failed = [r for r in table if r["options"] == "-r -aentropy"]
    assert len(failed) == 12
    for r in failed:
        assert r["status"] == "1"
        assert r["last_line"].startswith("fatal: ") and r["train_error"] == ""


def test_cells_run_in_folders_of_their_own(small_grid):
    folder, _, _ = small_grid
    table = rows(folder / "local")
    cells = [folder / "local" / "cells" / r["cell"] for r in table]
    assert len(set(cells)) == len(cells)
    for cell in cells:
        assert (cell / "output.txt").is_file() and (cell / "row.json").is_file()
    # A cross-validation's fold files land in its own cell, not beside the bundled example.
    assert (cells[2] / "folds").is_dir()
    assert not (EXAMPLES / "orchard" / "folds").exists()
    assert (cells[0] / "orchard.hyp").is_file() and (cells[0] / "orchard.gram").is_file()


WRAPPER = """#!/bin/sh
# Logs the cell and its seed, then runs the learner; on call number $KILL_AT it kills the grid
# (its parent) and itself first, as a crash of the machine would.
echo "$(basename "$PWD") $HALVIK_SEED" >> {log}
n=$(wc -l < {log})
if [ -n "$KILL_AT" ] && [ "$n" -eq "$KILL_AT" ]; then kill -9 $PPID; exit 1; fi
exec {learner} "$@"
"""


def test_a_killed_grid_resumes_without_redoing_finished_cells(small_grid, tmp_path):
    folder, grid, _ = small_grid
    log = tmp_path / "calls.log"
    wrapper = tmp_path / "learner"
    wrapper.write_text(WRAPPER.format(log=log, learner=LEARNER))
    wrapper.chmod(0o755)
    out = tmp_path / "out"
    env = dict(os.environ, KILL_AT="10")
    killed = run_grid("--learner", wrapper, "-j", 1, "--no-plot", "-o", out, grid, env=env)
    assert killed.returncode == -signal.SIGKILL
    first = log.read_text().splitlines()
    assert len(first) == 10
    assert len(list(out.glob("cells/*/row.json"))) == 9

    resumed = run_grid("--learner", wrapper, "-j", 2, "--no-plot", "-o", out, grid)
    assert resumed.returncode == 2, resumed.stderr
    assert "9 of 24 cells already done" in resumed.stderr
    second = log.read_text().splitlines()[10:]
    # The nine finished cells are not run again; the one killed with the grid is.
    assert len(second) == 15
    assert not set(second) & set(first[:9])
    assert first[9] in second
    assert without_times(rows(out)) == without_times(rows(folder / "local"))

    # Every cell got its seed in HALVIK_SEED.
    seeds = {r["cell"]: r["seed"] for r in rows(out)}
    for line in first[:9] + second:
        cell, seed = line.split()
        assert seeds[cell] == seed

    # Run again, nothing is left to do; --retry-failed runs just the failed cells.
    again = run_grid("--learner", wrapper, "--no-plot", "-o", out, grid)
    assert again.returncode == 2 and len(log.read_text().splitlines()) == 25
    retried = run_grid("--learner", wrapper, "--no-plot", "--retry-failed", "-o", out, grid)
    assert retried.returncode == 2
    assert len(log.read_text().splitlines()) == 25 + 12


def test_a_cell_that_hangs_is_stopped_and_a_row(tmp_path):
    sleeper = tmp_path / "sleeper"
    sleeper.write_text("#!/bin/sh\necho started\nexec sleep 30\n")
    sleeper.chmod(0o755)
    grid = write_grid(tmp_path, "data: %s/orchard/orchard\n" % EXAMPLES)
    done = run_grid("--learner", sleeper, "--timeout", "0.5", "--no-plot", "-o", tmp_path / "out", grid)
    assert done.returncode == 2
    [row] = rows(tmp_path / "out")
    assert row["status"] == "timeout after 0.5 s" and row["last_line"] == "started"


@pytest.mark.parametrize("text, message", [
    ("options: -c\n", "g.grid: no data: line"),
    ("data: {ex}/orchard/orchard\ndata: {ex}/orchard/orchard\n", "g.grid:2: data is given twice"),
    ("data: {ex}/orchard/orchard\nseed: 1\n", "g.grid:2: expected one of data:, options:, runs:, seeds:"),
    ("data: {ex}/orchard/orchard\nseeds: 1 x\n", "g.grid:2: 'x' is not a seed"),
    ("data: {ex}/orchard/orchard\nseeds: 5-2\n", "g.grid:2: '5-2' is not a seed range"),
    ("data: {ex}/orchard/orchard\nseeds: 4294967296\n", "g.grid:2: '4294967296' is not a seed range"),
    ("data: {ex}/orchard/orchard\noptions: -c || -amdl\n", "g.grid:2: an empty item"),
    ("data: {ex}/orchard/orchard\noptions: -g'x\n", "g.grid:2: No closing quotation"),
    ("data: {ex}/orchard/nothing\n", "data set {ex}/orchard/nothing: no "),
    ("data: {ex}/orchard/orchard\nruns: single | single\n", "names one cell twice"),
])
def test_a_bad_grid_file_is_a_fatal_line(tmp_path, text, message):
    grid = write_grid(tmp_path, text.format(ex=EXAMPLES))
    done = run_grid("--learner", LEARNER, "-o", tmp_path / "out", grid)
    assert done.returncode == 1
    assert done.stderr.startswith("fatal: ") and message.format(ex=EXAMPLES) in done.stderr, done.stderr
    assert not (tmp_path / "out").exists()


def test_the_plot_and_the_error_table(tmp_path):
    grid = write_grid(tmp_path, "data: %s/orchard/orchard\noptions: default | -c\nruns: single | -k3\n" % EXAMPLES)
    done = run_grid("--learner", LEARNER, "-o", tmp_path / "out", grid)
    assert done.returncode == 0, done.stderr
    table = rows(tmp_path / "out")
    assert done.stdout.splitlines()[0] == "| data | `default` | `default -k3` | `-c` | `-c -k3` |"
    assert done.stdout.splitlines()[2] == "| orchard | %s ± 0.00 | %s ± 0.00 | %s ± 0.00 | %s ± 0.00 |" % (
        table[0]["test_error"], table[1]["cv_error"], table[2]["test_error"], table[3]["cv_error"])
    plotted = subprocess.run(["/usr/bin/python3", "-c", "import matplotlib"], capture_output=True).returncode == 0
    png = tmp_path / "out" / "results.png"
    if plotted:
        assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    else:
        assert not png.exists() and "no plot: matplotlib not found" in done.stderr


def test_gnu_parallel_gives_the_same_table(small_grid):
    if shutil.which("parallel") is None:
        missing("GNU Parallel (Debian: parallel)")
    folder, grid, _ = small_grid
    done = run_grid("--learner", LEARNER, "-S", ":", "-j", 3, "--no-plot", "-o", folder / "parallel", grid)
    assert done.returncode == 2, done.stderr
    assert without_times(rows(folder / "parallel")) == without_times(rows(folder / "local"))


def slurm_up():
    if shutil.which("sbatch") is None or not os.environ.get("SLURM_CONF"):
        missing("Slurm (sbatch, and SLURM_CONF naming a running cluster: scripts/slurm_single_node.sh)")
    state = subprocess.run(["sinfo", "-h", "-o", "%a"], capture_output=True, text=True, timeout=30)
    if state.returncode != 0 or "up" not in state.stdout.split():
        missing("a running Slurm cluster (sinfo: %s)" % (state.stderr.strip() or state.stdout.strip()))


def test_a_slurm_job_array_gives_the_same_table(small_grid, tmp_path):
    slurm_up()
    folder, _, _ = small_grid
    # A part of the small grid, so that the array stays short: the same cells, the same rows.
    grid = write_grid(tmp_path, SMALL.format(examples=EXAMPLES, seeds="2"))
    local = run_grid("--learner", LEARNER, "--no-plot", "-o", tmp_path / "local", grid)
    assert local.returncode == 2, local.stderr
    checked = run_grid("--learner", LEARNER, "--engine", "slurm", "--test-only", "-o", tmp_path / "slurm", grid)
    assert checked.returncode == 0 and "to start at" in checked.stderr, checked.stderr
    assert not list((tmp_path / "slurm").glob("cells/*/row.json"))
    done = run_grid("--learner", LEARNER, "--engine", "slurm", "-j", 4, "--no-plot", "-o", tmp_path / "slurm", grid)
    assert done.returncode == 2, done.stderr
    table = rows(tmp_path / "slurm")
    assert len(table) == 12
    assert without_times(table) == without_times(rows(tmp_path / "local"))
    # The same cells as in the larger grid, with the same rows.
    small = {r["cell"]: r for r in without_times(rows(folder / "local"))}
    assert all(small[r["cell"]] == r for r in without_times(table))
    assert len(list((tmp_path / "slurm" / "slurm").glob("task-*.out"))) == 12


def test_a_slurm_array_submitted_without_waiting_is_collected_later(tmp_path):
    slurm_up()
    grid = write_grid(tmp_path, "data: %s/orchard/orchard\nruns: single | -k3\n" % EXAMPLES)
    submitted = run_grid("--learner", LEARNER, "--engine", "slurm", "--no-wait", "-o", tmp_path / "out", grid)
    assert submitted.returncode == 0, submitted.stderr
    job = submitted.stdout.split("job array ")[1].split()[0]
    early = run_grid("--collect", "--no-plot", "-o", tmp_path / "out")
    assert early.returncode in (0, 3)  # 3 while some cell has no row yet
    deadline = time.monotonic() + 300
    while subprocess.run(["squeue", "-h", "-j", job], capture_output=True, text=True).stdout.strip():
        assert time.monotonic() < deadline, "the array did not end"
        time.sleep(1)
    collected = run_grid("--collect", "--no-plot", "-o", tmp_path / "out")
    assert collected.returncode == 0, collected.stderr
    local = run_grid("--learner", LEARNER, "--no-plot", "-o", tmp_path / "local", grid)
    assert local.returncode == 0
    assert without_times(rows(tmp_path / "out")) == without_times(rows(tmp_path / "local"))
