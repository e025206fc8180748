"""A grid search spread over a dask.distributed cluster gives what it gives in one process.

The workers are separate processes: each finds the learner for itself, from the HALVIK_LEARNER
of its own environment (as a real cluster's workers would have it set), and writes its
temporary files under its own temporary folder. In CI a missing dask.distributed is a failure.
"""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np
import pytest
from sklearn.model_selection import GridSearchCV, StratifiedKFold

from halvik import HalvikClassifier

if os.environ.get("CI"):
    import distributed  # noqa: F401  (Debian: python3-distributed)
else:
    pytest.importorskip("distributed", reason="dask.distributed is missing (Debian: python3-distributed)")
import joblib
from distributed import Client, LocalCluster

# Logs the process that started it (a worker) and its folder, then runs the learner.
WRAPPER = """#!/bin/sh
echo "$PPID $PWD" >> {log}
exec {learner} "$@"
"""


def search():
    return GridSearchCV(HalvikClassifier(),
                        {"noisy": [True, False], "min_coverage": [1, 4], "class_order": ["+freq", "given"]},
                        cv=StratifiedKFold(3, shuffle=True, random_state=0), n_jobs=-1)


def test_grid_search_on_a_local_cluster_matches_the_local_run(orchard, tmp_path):
    (X, y), _, _ = orchard
    local = search().fit(X, y)

    # The workers' learner is a wrapper that says where it ran; this process keeps the plain one.
    log = tmp_path / "calls.log"
    wrapper = tmp_path / "learner"
    wrapper.write_text(WRAPPER.format(log=log, learner=os.environ["HALVIK_LEARNER"]))
    wrapper.chmod(0o755)
    worker_tmp = tmp_path / "workers"
    worker_tmp.mkdir()
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1", dashboard_address=None,
                      env={"TMPDIR": str(worker_tmp), "HALVIK_LEARNER": str(wrapper)}) as cluster, \
            Client(cluster) as client:
        workers = set(client.run(os.getpid).values())
        with joblib.parallel_backend("dask"):
            spread = search().fit(X, y)

    assert spread.best_params_ == local.best_params_
    for key in ("mean_test_score", "std_test_score", "rank_test_score"):
        np.testing.assert_array_equal(spread.cv_results_[key], local.cv_results_[key])
    assert [str(r) for r in spread.best_estimator_.rules_] == [str(r) for r in local.best_estimator_.rules_]

    # Every fit of the search (8 settings, 3 folds) ran in a worker, with the worker's learner and
    # in the worker's temporary folder; only the final refit of the best settings ran here.
    calls = [line.split(" ", 1) for line in log.read_text().splitlines()]
    assert len(calls) == 8 * 3
    assert {int(pid) for pid, _ in calls} <= workers and os.getpid() not in workers
    assert all(Path(folder).parent == worker_tmp for _, folder in calls)
    assert Path(tempfile.gettempdir()) != worker_tmp


# Fits on a frame with a set column and prints the data file the estimator wrote.
FIT_AND_SHOW = """
import sys
import pandas as pd
from halvik import HalvikClassifier
X = pd.DataFrame({"marks": [frozenset(s.split()) for s in
                            ["spotted waxy", "russet spotted", "waxy ribbed", "ribbed", "waxy"] * 4]})
y = ["a", "b", "a", "b", "a"] * 4
HalvikClassifier(learner_path=sys.argv[1]).fit(X, y)
"""


def test_the_files_do_not_depend_on_the_process(tmp_path):
    # A worker is another Python, with other string hashes and so another order of a set's
    # members: the data file must not follow it.
    wrapper = tmp_path / "learner"
    wrapper.write_text("#!/bin/sh\ncat halvik.data >> \"$SHOW\"\nexec %s \"$@\"\n" % os.environ["HALVIK_LEARNER"])
    wrapper.chmod(0o755)
    texts = []
    for seed in ("1", "2", "3"):
        show = tmp_path / ("data" + seed)
        done = subprocess.run([sys.executable, "-c", FIT_AND_SHOW, str(wrapper)], capture_output=True, text=True,
                              env=dict(os.environ, PYTHONHASHSEED=seed, SHOW=str(show)))
        assert done.returncode == 0, done.stderr
        texts.append(show.read_text())
    assert texts[0] == texts[1] == texts[2]
    assert texts[0].startswith("spotted waxy, a.\nrusset spotted, b.\n")
