"""Predictions read from the hypothesis file agree with the learner's own classification: the
error rates the learner reports on the data it was given equal those of predict."""

import numpy as np
import pandas as pd
import pytest

from halvik import HalvikClassifier
from conftest import error_rate_line


def percent(wrong, total):
    return round(100 * wrong / total, 2)


def listing(output):
    """The rule lines the learner prints after "Final hypothesis is:"."""
    text = output.split("Final hypothesis is:\n", 1)[1]
    return text.split("=====", 1)[0].strip().splitlines()


@pytest.mark.parametrize("options", [
    {},
    {"noisy": False},
    {"class_order": "-freq"},
    {"improve_numerical": True, "improve_symbolic": True},
    {"allow_neq_nominal": True, "allow_neq_set": True, "reorder_rules": True},
    {"class_order": "entropy", "min_coverage": 1, "optimize": 0},
])
def test_orchard_errors_and_listing_match_the_learner(orchard, options):
    (X, y), (Xt, yt), grammar = orchard
    clf = HalvikClassifier(grammar=grammar, **options).fit(X, y, test=(Xt, yt))
    out = clf.learner_output_
    assert percent(np.sum(clf.predict(X) != y), len(y)) == error_rate_line(out, "Train")
    assert percent(np.sum(clf.predict(Xt) != yt), len(yt)) == error_rate_line(out, "Test")
    # Every rule read back prints as the learner printed it: all conditions were read.
    assert [str(r) for r in clf.rules_] == listing(out)


def generated_problem(rng, n):
    """Continuous, nominal (texts that need other symbols, missing cells) and set columns with
    a rule-like class and 10% noise."""
    X = pd.DataFrame({
        "size (cm)": np.round(rng.uniform(0, 100, n), 2),
        "tone": rng.choice(["dark red", "1", "body", "cond_tone", "x y", "?"], n).astype(object),
        "age": np.where(rng.uniform(size=n) < 0.1, np.nan, np.round(rng.normal(40, 12, n), 1)),
        "tags": [frozenset(rng.choice(["a", "b", "c b", "2"], rng.integers(0, 3), replace=False)) for _ in range(n)],
    })
    X.loc[rng.uniform(size=n) < 0.05, "tone"] = None
    y = np.where((X["size (cm)"] > 60) & (X["tone"] != "x y"), "big",
                 np.where(X["tags"].map(lambda t: "c b" in t) | (X["age"] < 30), "odd", "plain"))
    flip = rng.uniform(size=n) < 0.1
    y[flip] = rng.choice(["big", "odd", "plain"], flip.sum())
    return X, y


@pytest.mark.parametrize("options", [
    {},
    {"noisy": False, "improve_numerical": True},
    {"improve_symbolic": True, "noisy": False},
    {"allow_neq_nominal": True, "allow_neq_set": True},
    {"class_order": "mdl", "redundant": 1},
])
def test_generated_problem_errors_match_the_learner(options):
    rng = np.random.default_rng(7)
    X, y = generated_problem(rng, 400)
    Xt, yt = generated_problem(rng, 300)
    clf = HalvikClassifier(**options).fit(X, y, test=(Xt, yt))
    out = clf.learner_output_
    assert len(clf.rules_) > 1
    assert percent(np.sum(clf.predict(X) != y), len(y)) == error_rate_line(out, "Train")
    assert percent(np.sum(clf.predict(Xt) != yt), len(yt)) == error_rate_line(out, "Test")


def test_attribute_comparisons_match_the_learner():
    rng = np.random.default_rng(3)

    def problem(n):
        X = pd.DataFrame({"left": rng.normal(size=n).round(2), "right": rng.normal(size=n).round(2),
                          "home": rng.choice(["a", "b", "c"], n), "away": rng.choice(["a", "b", "c"], n),
                          "other": rng.normal(size=n).round(2)})
        y = np.where((X["left"] <= X["right"]) & (X["home"] != X["away"]), "yes", "no")
        return X, y

    (X, y), (Xt, yt) = problem(300), problem(200)
    groups = {"left": "numbers", "right": "numbers", "home": 7, "away": 7}
    clf = HalvikClassifier(attribute_comparison=True, allow_neq_nominal=True, feature_groups=groups)
    clf.fit(X, y, test=(Xt, yt))
    compared = {(c.feature, c.value) for r in clf.rules_ for c in r.conditions if c.kind == "feature"}
    assert compared and compared <= {("left", "right"), ("home", "away")}
    out = clf.learner_output_
    assert percent(np.sum(clf.predict(X) != y), len(y)) == error_rate_line(out, "Train")
    assert percent(np.sum(clf.predict(Xt) != yt), len(yt)) == error_rate_line(out, "Test")
    assert [str(r) for r in clf.rules_] == listing(out)


def bag_error(clf, X, y, bags):
    """Per bag: wrong when the bag's prediction is not its class (all instances share it)."""
    pred = clf.predict(X, bags=bags)
    first = pd.Series(np.arange(len(bags))).groupby(bags).first().to_numpy()
    assert all((pred[bags == b] == pred[i]).all() for b, i in zip(np.unique(bags), first))
    return percent(np.sum(pred[first] != y[first]), len(first))


@pytest.mark.parametrize("options", [{"class_order": "given"}, {}, {"mip_error": 0.1}])
def test_molecules_bag_errors_match_the_learner(molecules, options):
    (X, y, bags), (Xt, yt, bags_t) = molecules
    clf = HalvikClassifier(multiple_instance=True, **options).fit(X, y, bags=bags, test=(Xt, yt, bags_t))
    out = clf.learner_output_
    assert bag_error(clf, X, y, bags) == error_rate_line(out, "Train")
    assert bag_error(clf, Xt, yt, bags_t) == error_rate_line(out, "Test")
    assert [str(r) for r in clf.rules_] == listing(out)


def test_threshold_of_more_than_six_digits_matches_the_learner():
    # low up to 1234.5678, top from 1240 on (low comes first, so its rule is learned); test cases
    # of top lie between the threshold and its six-digit text 1234.57, so a threshold read back
    # shorter would call them low.
    x = [1234.5678] + [1000 + 7 * i for i in range(30)] + [1240 + 8 * i for i in range(30)]
    X = pd.DataFrame({"x": x, "c": ["a", "b"] * 30 + ["a"]})
    y = np.array(["low"] * 31 + ["top"] * 30)
    Xt = pd.DataFrame({"x": [1234.568, 1234.569, 1100.0, 1400.0], "c": ["a", "b", "a", "b"]})
    yt = np.array(["top", "top", "low", "top"])
    clf = HalvikClassifier(class_order="given").fit(X, y, test=(Xt, yt))
    out = clf.learner_output_
    assert "x<=1234.57 " in listing(out)[0]
    assert [c.value for r in clf.rules_ for c in r.conditions] == [1234.5678]
    assert percent(np.sum(clf.predict(X) != y), len(y)) == error_rate_line(out, "Train")
    assert percent(np.sum(clf.predict(Xt) != yt), len(yt)) == error_rate_line(out, "Test") == 0
