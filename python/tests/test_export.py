"""What the estimator gives beyond predictions: the JSON document (to_json, from_json, and the
documents of tolvek-export), apply, feature_importances_ (against permutation_importance),
random_state, timeout, parameter validation and the trace under verbose."""
import json
import os
import shutil
import stat
import subprocess
import time
from pathlib import Path

import numpy as np
import pandas as pd
import pytest
from sklearn.datasets import load_breast_cancer, load_iris, load_wine
from sklearn.inspection import permutation_importance

from halvik import HalvikClassifier, LearnerError, LearnerTimeoutError
from conftest import EXAMPLES, ORCHARD, REPO, read_example
from test_agreement import generated_problem

SCHEMA = REPO / "schema" / "halvik-rules.schema.json"
BIN = Path(os.environ.get("HALVIK_LEARNER", REPO / "build" / "bin" / "Halvik")).parent


def validate(text):
    jsonschema = pytest.importorskip("jsonschema")
    jsonschema.Draft202012Validator(json.loads(SCHEMA.read_text())).validate(json.loads(text))


def awkward_labels(rng, n):
    """The generated problem with labels that are numbers, and one that is a boolean."""
    X, y = generated_problem(rng, n)
    return X, np.array([{"big": 3, "odd": 7, "plain": 11}[c] for c in y])


@pytest.mark.parametrize("options", [{}, {"noisy": False, "improve_symbolic": True, "improve_numerical": True}])
def test_to_json_validates_and_from_json_predicts_the_same(orchard, options):
    (X, y), (Xt, _), grammar = orchard
    rng = np.random.default_rng(3)
    Xg, yg = generated_problem(rng, 300)
    Xa, ya = awkward_labels(rng, 300)
    tables = [frame(loader) for loader in (load_iris, load_wine, load_breast_cancer)]
    for Xf, yf, extra in [(X, y, {"grammar": grammar}), (Xg, yg, {}), (Xa, ya, {}),
                          (X.to_numpy(), y == "plum", {})] + [(Xr, yr, {}) for Xr, yr in tables]:
        clf = HalvikClassifier(**options, **extra).fit(Xf, yf)
        text = clf.to_json()
        validate(text)
        back = HalvikClassifier.from_json(text)
        assert [str(r) for r in back.rules_] == [str(r) for r in clf.rules_]
        assert list(back.classes_) == list(clf.classes_)
        np.testing.assert_array_equal(back.predict(Xf), clf.predict(Xf))
        np.testing.assert_array_equal(back.apply(Xf), clf.apply(Xf))
        np.testing.assert_array_equal(back.predict_proba(Xf), clf.predict_proba(Xf))
        np.testing.assert_array_equal(back.feature_importances_, clf.feature_importances_)
        assert back.to_json() == text


def test_to_json_round_trip_with_bags(molecules):
    (X, y, bags), (Xt, _, bags_t) = molecules
    clf = HalvikClassifier(multiple_instance=True, class_order="given").fit(X, y, bags=bags)
    back = HalvikClassifier.from_json(clf.to_json())
    back.set_params(multiple_instance=True)
    np.testing.assert_array_equal(back.predict(Xt, bags=bags_t), clf.predict(Xt, bags=bags_t))
    with pytest.raises(ValueError, match="not a halvik-rules document"):
        HalvikClassifier.from_json('{"format": "other"}')
    with pytest.raises(ValueError, match="does not read as a model"):
        HalvikClassifier.from_json('{"format": "halvik-rules", "format_version": 1}')


def test_tolvek_export_document_predicts_as_tolvek_apply(tmp_path):
    """tolvek-export's JSON, read by from_json, classifies orchard.test as tolvek-apply
    does, and gives the importances the JSON holds."""
    if not (BIN / "tolvek-export").is_file():
        pytest.skip("no tolvek-export beside the learner")
    for options in ([], ["-c", "-in"]):
        folder = tmp_path / ("run" + "".join(options))
        shutil.copytree(EXAMPLES / "orchard", folder)
        subprocess.run([str(BIN / "Halvik")] + options + ["orchard"], cwd=folder, check=True, capture_output=True)
        text = subprocess.run([str(BIN / "tolvek-export"), "orchard"], cwd=folder, check=True,
                              capture_output=True, text=True).stdout
        applied = subprocess.run([str(BIN / "tolvek-apply"), "-c", "orchard"], cwd=folder, check=True,
                                 capture_output=True, text=True).stdout.splitlines()[1:]
        clf = HalvikClassifier.from_json(text)
        Xt, _, _ = read_example(folder / "orchard.test", *ORCHARD)
        want = [line.split(",") for line in applied]
        assert list(clf.predict(Xt)) == [w[1] for w in want]
        assert list(clf.apply(Xt) + 1) == [int(w[2]) for w in want]
        assert list(clf.feature_names_in_) == ORCHARD[0]
        np.testing.assert_allclose(clf.feature_importances_, [a["importance"] for a in json.loads(text)["attributes"]],
                                   rtol=0, atol=1e-15)


def test_apply_is_the_deciding_rule(orchard):
    (X, y), _, _ = orchard
    clf = HalvikClassifier().fit(X, y)
    leaves = clf.apply(X)
    assert leaves.dtype.kind == "i" and set(leaves) == {-1, 0, 1}
    rule_class = np.array([r.cls for r in clf.rules_])
    np.testing.assert_array_equal(rule_class[leaves], clf.predict(X))  # -1 is the default, last
    light = (X["weight"] <= 87.4).to_numpy()  # plum :- weight<=87.4 is rule 0
    assert (leaves[light] == 0).all() and (leaves[~light] != 0).all()


def test_feature_importances_follow_the_rules(orchard):
    (X, y), _, _ = orchard
    clf = HalvikClassifier().fit(X, y)
    # plum :- weight<=87.4 (27/1), apple :- shape=round (29/4): 26 and 25 of 51.
    np.testing.assert_allclose(clf.feature_importances_, [0, 26 / 51, 25 / 51, 0])
    assert clf.feature_importances_.shape == (clf.n_features_in_,)


def one_dominant(rng, n, nominal):
    """key decides the class but for 5% noise (a threshold, or a nominal value), and a weaker
    second feature helps on the rest; the others are noise."""
    key = rng.choice(["u", "v", "w", "z"], n).astype(object) if nominal else rng.uniform(0, 10, n)
    X = pd.DataFrame({"noise_a": rng.normal(size=n), "key": key, "helper": rng.uniform(0, 1, n),
                      "noise_b": rng.choice(["p", "q", "r"], n).astype(object)})
    on = (X["key"] == "w").to_numpy() if nominal else (X["key"] > 6).to_numpy()
    y = np.where(on | (X["helper"] > 0.93).to_numpy(), "hi", "lo")
    flip = rng.uniform(size=n) < 0.05
    y[flip] = np.where(y[flip] == "hi", "lo", "hi")
    return X, y


def frame(loader):
    data = loader()
    return pd.DataFrame(data.data, columns=[str(c) for c in data.feature_names]), data.target_names[data.target]


@pytest.mark.parametrize("name", ["continuous_key", "nominal_key", "iris"])
def test_top_importance_agrees_with_permutation_importance(name):
    # Where one feature dominates. (Where several can stand in for each other, as in
    # breast_cancer, the two measures part: the rules credit the one they test.)
    if name == "iris":
        X, y = frame(load_iris)
    else:
        X, y = one_dominant(np.random.default_rng(5), 600, name == "nominal_key")
    clf = HalvikClassifier().fit(X, y)
    perm = permutation_importance(clf, X, y, n_repeats=5, random_state=0)
    assert np.isclose(clf.feature_importances_.sum(), 1)
    assert clf.feature_importances_.argmax() == perm.importances_mean.argmax(), (
        clf.rules_, clf.feature_importances_, perm.importances_mean)


def test_random_state_repeats_a_fit_and_other_seeds_vary(monkeypatch):
    X, y = generated_problem(np.random.default_rng(11), 500)  # noisy: the pruning split draws
    rules = lambda seed: [str(r) for r in HalvikClassifier(random_state=seed).fit(X, y).rules_]
    assert rules(17) == rules(17)
    assert rules(None) == rules(None)  # the learner's fixed seed
    unseeded = rules(None)
    monkeypatch.setenv("HALVIK_SEED", "17")  # the caller's environment does not reach it
    assert rules(None) == unseeded
    assert len({tuple(rules(seed)) for seed in (1, 2, 3, 4, 5)}) > 1
    # The seed wins over randomize's clock, and the trace says so.
    clf = HalvikClassifier(random_state=17, randomize=True, verbose=1).fit(X, y)
    assert [str(r) for r in clf.rules_] == rules(17)
    assert "// random seed 17 from HALVIK_SEED" in clf.learner_output_


@pytest.mark.parametrize("params, message", [
    ({"noisy": "yes"}, "noisy must be True or False"),
    ({"reorder_rules": 1}, "reorder_rules must be True or False"),
    ({"randomize": None}, "randomize must be True or False"),
    ({"random_state": -1}, "random_state must be None or an integer from 0 to 4294967295"),
    ({"random_state": 2 ** 32}, "random_state must be None"),
    ({"random_state": np.random.RandomState(0)}, "random_state must be None"),
    ({"random_state": True}, "random_state must be None"),
    ({"timeout": 0}, "timeout must be None or a positive number"),
    ({"timeout": "10"}, "timeout must be None"),
    ({"optimize": -1}, "optimize must be at least 0"),
    ({"optimize": 2.5}, "optimize must be an integer"),
    ({"hazard": -3}, "hazard must be at least 0"),
    ({"redundant": -1}, "redundant must be at least 0"),
    ({"force_refinement": -1}, "force_refinement must be at least 0"),
    ({"mip_error": -0.1}, "mip_error must be at least 0"),
    ({"max_decompression": float("nan")}, "max_decompression must be a finite number"),
    ({"theory_cost": "1"}, "theory_cost must be a finite number"),
    ({"verbose": -1}, "verbose must be at least 0"),
    ({"class_order": ["given"]}, "class_order must be one of"),
    ({"learner_path": 3}, "learner_path must be None or a path"),
    ({"grammar": 1}, "grammar must be the text"),
    ({"feature_groups": ["x0"]}, "feature_groups must be a dict"),
])
def test_every_parameter_is_checked(params, message):
    with pytest.raises(ValueError, match=message):
        HalvikClassifier(**params).fit([[1.0], [2.0], [3.0], [4.0]], ["a", "a", "b", "b"])


def fake_learner(tmp_path, name, body):
    path = tmp_path / name
    path.write_text("#!/bin/sh\n" + body)
    path.chmod(path.stat().st_mode | stat.S_IXUSR)
    return str(path)


def test_timeout_stops_the_learner_and_a_silent_success_is_an_error(tmp_path):
    X, y = [[1.0], [2.0]], ["a", "b"]
    pid_file = tmp_path / "pid"
    slow = fake_learner(tmp_path, "slow", "echo $$ > %s\nexec sleep 60\n" % pid_file)
    start = time.monotonic()
    with pytest.raises(LearnerTimeoutError, match="did not finish within the timeout of 0.5 s"):
        HalvikClassifier(learner_path=slow, timeout=0.5).fit(X, y)
    assert time.monotonic() - start < 10
    with pytest.raises(ProcessLookupError):  # stopped and reaped
        os.kill(int(pid_file.read_text()), 0)
    assert issubclass(LearnerTimeoutError, LearnerError)
    # The real learner within a generous limit is an ordinary fit.
    assert HalvikClassifier(timeout=60).fit(X, y).rules_
    silent = fake_learner(tmp_path, "silent", "echo learned nothing\nexit 0\n")
    with pytest.raises(LearnerError, match="(?s)ended with status 0 but wrote no hypothesis file.*learned nothing"):
        HalvikClassifier(learner_path=silent).fit(X, y)


def test_verbose_trace_shows_the_data_labels(capsys):
    X = pd.DataFrame({"kind": ["New York", "body", "?", "7"] * 8, "n": [1.5, 2.5, 3.5, 4.5] * 8})
    y = np.array(["big city", "small town"] * 16, dtype=object)
    y[X["kind"].isin(["New York", "7"]).to_numpy()] = "big city"
    clf = HalvikClassifier(noisy=False, min_coverage=1, verbose=1).fit(X, y)
    shown = capsys.readouterr().out
    assert "Final hypothesis is:" in shown
    listing = shown[shown.index("Final hypothesis is:"):]
    for rule in clf.rules_:
        assert str(rule) in listing, (str(rule), listing)
    # learner_output_ keeps what the learner wrote, generated symbols and all.
    assert "big city" not in clf.learner_output_
