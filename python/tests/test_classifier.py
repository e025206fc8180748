import pickle
import re
import stat

import numpy as np
import pandas as pd
import pytest
from sklearn.exceptions import NotFittedError
from sklearn.model_selection import GridSearchCV, cross_val_score
from sklearn.pipeline import make_pipeline

import halvik
from halvik import HalvikClassifier, LearnerError, LearnerNotFoundError
from test_agreement import generated_problem


def test_frame_columns_keep_their_kinds_names_and_values(orchard):
    (X, y), (Xt, yt), _ = orchard
    X = X.assign(shape=X["shape"].astype("category"))
    clf = HalvikClassifier().fit(X, y)
    assert list(clf.feature_names_in_) == ["colour", "weight", "shape", "marks"]
    assert clf.n_features_in_ == 4
    assert clf.feature_kinds_ == ["nominal", "continuous", "nominal", "set"]
    assert [str(r) for r in clf.rules_] == ["plum :- weight<=87.4 (27/1).", "apple :- shape=round (29/4).",
                                            "default pear (29/0)."]
    assert clf.score(Xt, yt) == pytest.approx(0.9)


def test_rules_are_records_with_original_labels_and_values():
    # Labels and values that the learner could not read as themselves: numbers, blanks, its
    # reserved words, a value that is also a class, a column named like a nominal value.
    X = pd.DataFrame({"kind of": ["New York", "body", "?", "7", "New York", "body", "?", "7"] * 4,
                      "cond": [1.5, 2.5, 3.5, 4.5] * 8})
    X = X.rename(columns={"cond": "n"})
    for labels in ([0, 1, 2, 3], ["New York", "body", "?", "7"], [True, False, True, False]):
        y = np.array([labels[i % 4] for i in range(32)], dtype=object if isinstance(labels[0], str) else None)
        clf = HalvikClassifier(noisy=False, min_coverage=1).fit(X, y)
        assert set(clf.classes_) == set(labels)
        assert (clf.predict(X) == y).all()
        rule = clf.rules_[0]
        assert rule.cls in labels and rule.p > 0 and not rule.default
        assert all(c.feature in ("kind of", "n") for c in rule.conditions)
        values = [c.value for r in clf.rules_ for c in r.conditions if c.kind == "value"]
        assert set(values) <= {"New York", "body", "?", "7"}
        assert clf.rules_[-1].default and clf.rules_[-1].conditions == ()


def test_predict_proba_is_the_deciding_rules_laplace_estimate(orchard):
    (X, y), _, _ = orchard
    clf = HalvikClassifier().fit(X, y)
    proba = clf.predict_proba(X)
    np.testing.assert_allclose(proba.sum(axis=1), 1)
    light = (X["weight"] <= 87.4).to_numpy()  # decided by plum :- weight<=87.4 (27/1), k = 3
    plum = list(clf.classes_).index("plum")
    np.testing.assert_allclose(proba[light, plum], 28 / 31)
    np.testing.assert_allclose(np.delete(proba[light], plum, axis=1), (3 / 31) / 2)
    pear = list(clf.classes_).index("pear")  # the default rule: default pear (29/0)
    left = (~light & (X["shape"] != "round")).to_numpy()
    np.testing.assert_allclose(proba[left, pear], 30 / 32)
    assert (clf.classes_[proba.argmax(axis=1)] == clf.predict(X)).all()


def test_missing_values_and_unseen_values_at_prediction(orchard):
    (X, y), _, _ = orchard
    clf = HalvikClassifier().fit(X, y)
    new = pd.DataFrame({"colour": ["never seen", None], "weight": [np.nan, 50.0],
                        "shape": ["round", "square"], "marks": [None, frozenset({"x"})]})
    # weight missing fails weight<=87.4; shape=round decides apple; the second is a light plum.
    assert list(clf.predict(new)) == ["apple", "plum"]


def test_cross_val_score_grid_search_and_pipeline(orchard):
    (X, y), _, _ = orchard
    scores = cross_val_score(HalvikClassifier(), X, y, cv=3)
    assert len(scores) == 3 and scores.mean() > 0.7
    grid = GridSearchCV(HalvikClassifier(), {"noisy": [True, False], "class_order": ["+freq", "-freq"]}, cv=3)
    grid.fit(X, y)
    assert set(grid.best_params_) == {"noisy", "class_order"}
    assert grid.best_estimator_.rules_ and grid.score(X, y) > 0.8
    numeric = X[["weight"]].to_numpy()
    assert make_pipeline(HalvikClassifier(optimize=0)).fit(numeric, y).score(numeric, y) > 0.6


def test_params_pass_through_unchanged_and_pickle():
    clf = HalvikClassifier(loss_ratio=3.0, class_order="given", multiple_instance=True)
    params = clf.get_params()
    assert params["loss_ratio"] == 3.0 and params["class_order"] == "given" and params["optimize"] == 2
    assert params["noisy"] is True and params["max_sample"] == 0 and params["boost"] == 0
    assert clf.set_params(optimize=5).get_params()["optimize"] == 5
    fitted = HalvikClassifier().fit([[1.0], [2.0], [3.0], [4.0]], ["a", "a", "b", "b"])
    again = pickle.loads(pickle.dumps(fitted))
    assert list(again.predict([[1.0], [4.0]])) == list(fitted.predict([[1.0], [4.0]]))


def test_multiple_instance_bags(molecules):
    (X, y, bags), (Xt, yt, bags_t) = molecules
    clf = HalvikClassifier(multiple_instance=True, class_order="given").fit(X, y, bags=bags)
    assert [str(r) for r in clf.rules_] == ["binds :- site=acceptor, reach>=6.9 (11/0).", "default inert (13/0)."]
    pred = clf.predict(Xt, bags=bags_t)
    for b in np.unique(bags_t):
        rows = bags_t == b
        covered = ((Xt["site"] == "acceptor") & (Xt["reach"] >= 6.9))[rows].any()
        assert (pred[rows] == ("binds" if covered else "inert")).all()
    assert clf.score(Xt, yt, bags=bags_t) == 1.0
    # Bags are labels of any kind.
    named = HalvikClassifier(multiple_instance=True, class_order="given").fit(X, y, bags=["m%d" % b for b in bags])
    assert named.rules_ == clf.rules_
    with pytest.raises(ValueError, match="bags"):
        clf.predict(Xt)
    with pytest.raises(ValueError, match="multiple_instance is False"):
        HalvikClassifier().fit(X, y, bags=bags)


@pytest.mark.parametrize("name, reason", [
    ("it's", "single quote"),
    ("two\nlines", "line break"),
    ("x" * 600, "longer than 511"),
    ("body", "reserves"),
    ("a <= b", "operator"),
    ("1.5", "number"),
])
def test_feature_names_the_learner_cannot_read_are_refused(name, reason):
    X = pd.DataFrame({name: [1.0, 2.0, 3.0, 4.0]})
    with pytest.raises(ValueError, match="cannot be written for the learner: .*" + reason):
        HalvikClassifier().fit(X, ["a", "a", "b", "b"])


def test_clear_errors():
    X, y = [[1.0], [2.0], [3.0], [4.0]], ["a", "a", "b", "b"]
    with pytest.raises(ValueError, match="0 sample"):
        HalvikClassifier().fit(np.empty((0, 2)), [])
    with pytest.raises(ValueError, match="gives to the conditions on feature 'x'"):
        HalvikClassifier().fit(pd.DataFrame({"x": [1, 2], "cond_x": [1, 2]}), ["a", "b"])
    with pytest.raises(ValueError, match="boost=3"):
        HalvikClassifier(boost=3).fit(X, y)
    with pytest.raises(ValueError, match="class_order"):
        HalvikClassifier(class_order="sideways").fit(X, y)
    with pytest.raises(ValueError, match="feature_groups names features that X has not: \\['y'\\]"):
        HalvikClassifier(feature_groups={"x0": "g", "y": "g"}).fit(X, y)
    with pytest.raises(ValueError, match="infinity"):
        HalvikClassifier().fit([[1.0], [np.inf]], ["a", "b"])
    # The learner's own refusals come back with its message.
    with pytest.raises(LearnerError, match="fatal: can't compute symbolsets with OPNEQ"):
        HalvikClassifier(improve_symbolic=True, allow_neq_nominal=True, allow_neq_set=True).fit(
            *generated_problem(np.random.default_rng(7), 400))
    clf = HalvikClassifier().fit(X, y)
    with pytest.raises(LearnerError, match="undefined nonterminal nowhere"):
        clf.set_params(grammar="body --> nowhere .").fit(X, y)
    with pytest.raises(NotFittedError):  # not the rules of the fit before
        clf.predict(X)


def test_learner_lookup(tmp_path, monkeypatch):
    X, y = [[1.0], [2.0]], ["a", "b"]
    real = halvik.find_learner()
    monkeypatch.setenv("HALVIK_LEARNER", str(tmp_path / "missing"))
    with pytest.raises(LearnerNotFoundError, match="(?s)HALVIK_LEARNER names .*cmake --build build --target Halvik"):
        HalvikClassifier().fit(X, y)
    assert HalvikClassifier(learner_path=real).fit(X, y).rules_
    monkeypatch.delenv("HALVIK_LEARNER")
    monkeypatch.setenv("PATH", str(tmp_path))
    monkeypatch.setattr(halvik._learner, "_repository_build", lambda: tmp_path / "build" / "bin" / "Halvik")
    with pytest.raises(LearnerNotFoundError) as missing:
        HalvikClassifier().fit(X, y)
    # Every place looked in, in order, then how to get the program.
    assert re.search("(?s)Looked in:\n  the learner_path parameter: not given\n  the HALVIK_LEARNER environment "
                     "variable: not set\n  %s/: no tolvek or Halvik\n  %s: not there\n.*cmake --install build"
                     % (re.escape(str(tmp_path)), re.escape(str(tmp_path / "build" / "bin" / "Halvik"))),
                     str(missing.value)), str(missing.value)
    link = tmp_path / "tolvek"
    link.symlink_to(real)
    assert halvik.find_learner() == str(link)
    # A program that dies without a word is a failure too, not an empty model.
    quiet = tmp_path / "quiet"
    quiet.write_text("#!/bin/sh\nexit 3\n")
    quiet.chmod(quiet.stat().st_mode | stat.S_IXUSR)
    with pytest.raises(LearnerError, match="exit status 3"):
        HalvikClassifier(learner_path=str(quiet)).fit(X, y)
