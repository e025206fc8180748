"""HalvikClassifier: the rule learner behind scikit-learn's estimator interface."""
import json
import math
import numbers
import os
import re
import sys
import tempfile

import numpy as np
from sklearn.base import BaseEstimator, ClassifierMixin
from sklearn.metrics import accuracy_score
from sklearn.utils import check_array, column_or_1d
from sklearn.utils.multiclass import check_classification_targets
from sklearn.utils.validation import check_is_fitted

from . import _table
from ._hypothesis import Condition, Rule, deciding_rules, read_hypothesis, UnknownSymbol
from ._learner import STEM, __version__, find_learner, run_learner
from ._symbols import SymbolWriter, attribute_name_problem

CLASS_ORDERS = ("+freq", "-freq", "given", "mdl", "entropy")
FLAGS = ("noisy", "allow_neq_nominal", "allow_neq_set", "multiple_instance", "improve_numerical", "improve_symbolic",
         "attribute_comparison", "my_entropy", "reorder_rules", "randomize")
# The kinds of the JSON document against the estimator's own.
JSON_KINDS = {_table.CONTINUOUS: "continuous", _table.NOMINAL: "symbolic", _table.SET: "set"}
FORMAT, FORMAT_VERSION = "halvik-rules", 1
SEED_LIMIT = 2 ** 32  # HALVIK_SEED takes 0 .. 2^32 - 1


def _json_label(v):
    """A label or value as a JSON value: a text, a number or a boolean."""
    if isinstance(v, (bool, np.bool_)):
        return bool(v)
    if isinstance(v, (numbers.Integral, np.integer)):
        return int(v)
    if isinstance(v, (numbers.Real, np.floating)) and math.isfinite(v):
        return float(v)
    if isinstance(v, str):
        return v
    if isinstance(v, UnknownSymbol):
        return v.text
    raise ValueError("to_json: %r is not a text, a number or a boolean, which is all JSON holds" % (v,))


class HalvikClassifier(ClassifierMixin, BaseEstimator):
    """Ordered if-then rules learned by the Halvik learner.

    Every parameter but learner_path is an option of the learner, with its default:

    noisy (-n/-c), optimize (-O), max_decompression (-D), min_coverage (-F), loss_ratio (-L),
    theory_cost (-S), max_sample (-M), discretize (-I), allow_neq_nominal and allow_neq_set
    (-!n, -!s), class_order (-a: "+freq", "-freq", "given", "mdl", "entropy"), hazard (-H),
    multiple_instance (-m), mip_error (-E), redundant (-A), force_refinement (-f),
    improve_numerical and improve_symbolic (-in, -is), attribute_comparison (-C),
    my_entropy (-y), reorder_rules (-r), randomize (-R), boost (-B; the learner writes no
    hypothesis to predict with when boosting, so only 0 can be fitted), feature_groups (a dict
    from feature name to group label: attribute_comparison compares only features of one
    group, as the names file's "<group>" declares them), grammar (the text of a
    grammar file, naming attributes by their column names; None for the default grammar),
    verbose (-v; above 0 the learner's output is echoed to standard output, with the labels
    and values of the data in place of the symbols generated for them).

    random_state (None or an integer from 0 to 2**32 - 1) seeds the learner's random choices
    (the growing and pruning split of noisy data, the samples of max_sample, the order of the
    improvements) through its HALVIK_SEED variable: two fits with one random_state learn the
    same rules. None keeps the learner's own fixed seed, or the clock with randomize=True; an
    integer wins over randomize. timeout (None or seconds) stops a learner that runs longer
    and raises LearnerTimeoutError; None waits as long as it takes.

    learner_path names the learner program; without it the HALVIK_LEARNER environment
    variable, then tolvek or Halvik on PATH, then the repository's build/bin/Halvik are tried.

    predict_proba gives each example the Laplace estimate of the rule that decides it:
    (p + 1) / (p + n + k) for that rule's class, with p and n the rule's training counts and k
    the number of classes, and the rest shared equally among the other classes. apply gives the
    index in rules_ of that rule, -1 for the default rule.

    feature_importances_ is, for each feature (in the order of feature_names_in_), the sum over
    the rules whose conditions test it of (p - n) where positive, normalised to sum to 1: the
    share of the training decisions taken with it, not a causal measure; the features of one
    rule share its credit. to_json and from_json write and read the model as the JSON document
    of tolvek-export.

    fit takes no sample_weight: the learner counts every example once (the weight a data line
    may give is not used), so a weighted fit would silently be an unweighted one.
    """

    def __init__(self, noisy=True, optimize=2, max_decompression=64.0, min_coverage=2, loss_ratio=1.0,
                 theory_cost=1.0, max_sample=0, discretize=0, allow_neq_nominal=False, allow_neq_set=False,
                 class_order="+freq", hazard=0, multiple_instance=False, mip_error=0.0, redundant=0,
                 force_refinement=0, improve_numerical=False, improve_symbolic=False,
                 attribute_comparison=False, my_entropy=False, reorder_rules=False, randomize=False,
                 boost=0, feature_groups=None, grammar=None, verbose=0, random_state=None, timeout=None,
                 learner_path=None):
        self.noisy = noisy
        self.optimize = optimize
        self.max_decompression = max_decompression
        self.min_coverage = min_coverage
        self.loss_ratio = loss_ratio
        self.theory_cost = theory_cost
        self.max_sample = max_sample
        self.discretize = discretize
        self.allow_neq_nominal = allow_neq_nominal
        self.allow_neq_set = allow_neq_set
        self.class_order = class_order
        self.hazard = hazard
        self.multiple_instance = multiple_instance
        self.mip_error = mip_error
        self.redundant = redundant
        self.force_refinement = force_refinement
        self.improve_numerical = improve_numerical
        self.improve_symbolic = improve_symbolic
        self.attribute_comparison = attribute_comparison
        self.my_entropy = my_entropy
        self.reorder_rules = reorder_rules
        self.randomize = randomize
        self.boost = boost
        self.feature_groups = feature_groups
        self.grammar = grammar
        self.verbose = verbose
        self.random_state = random_state
        self.timeout = timeout
        self.learner_path = learner_path

    # ------------------------------------------------------------------------------------------
    # Options

    def _options(self):
        """The learner's command line for the parameters, or ValueError for one it cannot take."""

        def integer(name, least=None):
            v = getattr(self, name)
            if isinstance(v, (bool, np.bool_)) or not isinstance(v, numbers.Integral):
                raise ValueError("%s must be an integer, got %r" % (name, v))
            if least is not None and v < least:
                raise ValueError("%s must be at least %d, got %r" % (name, least, v))
            return "%d" % v

        def real(name, least=None):
            v = getattr(self, name)
            if isinstance(v, (bool, np.bool_)) or not isinstance(v, numbers.Real) or not math.isfinite(v):
                raise ValueError("%s must be a finite number, got %r" % (name, v))
            if least is not None and v < least:
                raise ValueError("%s must be at least %g, got %r" % (name, least, v))
            return repr(float(v))

        for name in FLAGS:
            v = getattr(self, name)
            if not isinstance(v, (bool, np.bool_)):
                raise ValueError("%s must be True or False, got %r" % (name, v))
        rs = self.random_state
        if rs is not None and (isinstance(rs, (bool, np.bool_)) or not isinstance(rs, numbers.Integral)
                               or not 0 <= rs < SEED_LIMIT):
            raise ValueError("random_state must be None or an integer from 0 to %d, got %r" % (SEED_LIMIT - 1, rs))
        t = self.timeout
        if t is not None and (isinstance(t, (bool, np.bool_)) or not isinstance(t, numbers.Real)
                              or not math.isfinite(t) or t <= 0):
            raise ValueError("timeout must be None or a positive number of seconds, got %r" % (t,))
        if self.learner_path is not None and not isinstance(self.learner_path, (str, bytes, os.PathLike)):
            raise ValueError("learner_path must be None or a path, got %r" % (self.learner_path,))
        if not isinstance(self.class_order, str) or self.class_order not in CLASS_ORDERS:
            raise ValueError("class_order must be one of %s, got %r" % (", ".join(CLASS_ORDERS), self.class_order))
        if integer("boost") != "0" and self.boost > 0:
            raise ValueError("boost=%d: a boosting run writes no hypothesis to predict with; only boost=0 "
                             "can be fitted" % self.boost)
        if self.reorder_rules and self.class_order == "entropy":
            raise ValueError("reorder_rules cannot be used with class_order='entropy'")
        if self.grammar is not None and not isinstance(self.grammar, str):
            raise ValueError("grammar must be the text of a grammar file or None, got %r" % (self.grammar,))
        opts = ["-v" + integer("verbose", 0), "-n" if self.noisy else "-c", "-O" + integer("optimize", 0),
                "-D" + real("max_decompression"), "-F" + integer("min_coverage"),
                "-L" + real("loss_ratio", 0), "-S" + real("theory_cost"), "-M" + integer("max_sample", 0),
                "-I" + integer("discretize", 0), "-a" + self.class_order, "-H" + integer("hazard", 0),
                "-E" + real("mip_error", 0), "-A" + integer("redundant", 0),
                "-f" + integer("force_refinement", 0)]
        neq = ("n" if self.allow_neq_nominal else "") + ("s" if self.allow_neq_set else "")
        if neq:
            opts.append("-!" + neq)
        improve = ("n" if self.improve_numerical else "") + ("s" if self.improve_symbolic else "")
        if improve:
            opts.append("-i" + improve)
        for flag, on in (("-m", self.multiple_instance), ("-C", self.attribute_comparison),
                         ("-y", self.my_entropy), ("-r", self.reorder_rules), ("-R", self.randomize)):
            if on:
                opts.append(flag)
        return opts

    # ------------------------------------------------------------------------------------------
    # Input

    def _feature_columns(self, X, reset):
        """The columns of X and their kinds, its feature names and number checked against the
        fit."""
        self._check_feature_names(X, reset=reset)
        # Refuses empty, sparse, complex and one-dimensional input; a frame keeps its columns.
        checked = check_array(X, dtype=None, force_all_finite=False)
        if checked.dtype.kind not in "biufOUS":
            raise ValueError("cannot use data of dtype %s" % checked.dtype)
        self._check_n_features(checked, reset=reset)
        return _table.raw_columns(X if _table.is_frame(X) else checked)

    def _bag_codes(self, bags, n):
        if not self.multiple_instance:
            if bags is not None:
                raise ValueError("bags are given, but multiple_instance is False")
            return None
        if bags is None:
            raise ValueError("multiple_instance is True: give the bag of every example with bags=...")
        bags = column_or_1d(np.asarray(bags, dtype=object))
        if len(bags) != n:
            raise ValueError("bags has %d entries for %d examples" % (len(bags), n))
        if any(_table.is_missing(b) for b in bags):
            raise ValueError("bags holds a missing value")
        codes = {}
        return np.array([codes.setdefault(_table.value_key(b), len(codes)) for b in bags], dtype=int)

    def _comparable(self, cols):
        return [_table.comparable(col, kind, name) for col, kind, name in zip(cols, self.feature_kinds_, self._display)]

    # ------------------------------------------------------------------------------------------
    # Fitting

    def _targets(self, y):
        if y is None:
            raise ValueError("%s requires y to be passed, but the target y is None" % type(self).__name__)
        y = column_or_1d(y, warn=True)
        y = check_array(y, ensure_2d=False, dtype=None, input_name="y")
        check_classification_targets(y)
        return y

    def _attribute_names(self, n_columns):
        names = getattr(self, "feature_names_in_", None)
        display = [str(a) for a in names] if names is not None else ["x%d" % j for j in range(n_columns)]
        for name in display:
            problem = attribute_name_problem(name)
            if problem is not None:
                raise ValueError("feature name %r cannot be written for the learner: %s" % (name, problem))
        if len(set(display)) != len(display):
            raise ValueError("feature names must be distinct")
        clash = [a for a in display if a.startswith("cond_") and a[5:] in display]
        if clash:
            raise ValueError("feature name %r cannot be written for the learner: it is the name the learner "
                             "gives to the conditions on feature %r" % (clash[0], clash[0][5:]))
        return display

    def _groups(self, writer):
        """Each feature's written group symbol, or None."""
        groups = self.feature_groups or {}
        if not hasattr(groups, "items"):
            raise ValueError("feature_groups must be a dict from feature name to group, got %r" % (groups,))
        unknown = [f for f in groups if f not in self._display]
        if unknown:
            raise ValueError("feature_groups names features that X has not: %r" % unknown)
        return [None if a not in groups else writer.symbol("group", _table.value_key(groups[a]), groups[a])
                for a in self._display]

    def _data_file(self, cols, y_index, codes, writer):
        kinds = self.feature_kinds_
        data_cols = [_table.floats(c, a) if k == _table.CONTINUOUS else c
                     for c, k, a in zip(cols, kinds, self._display)]
        return _table.data_text(data_cols, kinds, _table.symbols_of(cols, kinds, writer),
                                [self._class_symbols[i] for i in y_index], codes)

    def fit(self, X, y, bags=None, test=None):
        """Learns the rules from X (array or data frame) and y; bags (multiple_instance only)
        gives each example's bag. test, a tuple (X, y) or (X, y, bags), is given to the learner
        as its test file, and learner_output_ then holds its error rate on it.

        There is no sample_weight: the learner counts every example once, whatever weight its
        data line gives."""
        options = self._options()
        # A fit that fails leaves no rules of an earlier fit beside this one's classes.
        for name in ("rules_", "_rules", "learner_output_", "feature_importances_"):
            self.__dict__.pop(name, None)
        y = self._targets(y)
        cols, kinds = self._feature_columns(X, reset=True)
        n = len(y)
        if len(cols[0]) != n:
            raise ValueError("X has %d examples but y has %d" % (len(cols[0]), n))
        codes = self._bag_codes(bags, n)
        self.classes_, y_index = np.unique(y, return_inverse=True)
        self.feature_kinds_ = kinds
        self._display = self._attribute_names(len(cols))
        if test is not None:
            if not isinstance(test, tuple) or len(test) not in (2, 3):
                raise ValueError("test must be a tuple (X, y) or (X, y, bags)")
            test_cols, _ = self._feature_columns(test[0], reset=False)
            test_y = self._targets(test[1])
            unseen = set(np.unique(test_y)) - set(self.classes_)
            if unseen:
                raise ValueError("the test set has classes that y has not: %r" % sorted(unseen, key=str))
            test_index = np.searchsorted(self.classes_, test_y)
            test_codes = self._bag_codes(test[2] if len(test) == 3 else None, len(test_y))
            if test_codes is not None and n:
                test_codes += codes.max() + 1  # bag numbers of their own, as in one numbering of files

        writer = SymbolWriter(self._display)
        writer.reserve_plain([str(c) for c in self.classes_] + _table.plain_candidates(cols, kinds) +
                             (_table.plain_candidates(test_cols, kinds) if test is not None else []))
        self._class_symbols = [writer.symbol("class", _table.value_key(c), c) for c in self.classes_]
        files = {"names": _table.names_text(self._class_symbols, self._display, kinds, self._groups(writer)),
                 "data": self._data_file(cols, y_index, codes, writer)}
        if test is not None:
            files["test"] = self._data_file(test_cols, test_index, test_codes, writer)
        if self.grammar is not None:
            files["gram"] = self.grammar
        self._value_keys = writer.key["value"]
        self._originals = writer.original
        self._feature_values = _table.values_in_order(cols, kinds)
        shown = self._generated_texts(writer)

        program = find_learner(self.learner_path)
        with tempfile.TemporaryDirectory(prefix="halvik-") as folder:
            for ext, text in files.items():
                with open(os.path.join(folder, STEM + "." + ext), "w", encoding="utf-8",
                          errors="surrogateescape") as f:
                    f.write(text)
            output = run_learner(program, options, folder, seed=self.random_state, timeout=self.timeout)
            with open(os.path.join(folder, STEM + ".hyp"), encoding="utf-8", errors="surrogateescape") as f:
                hypothesis = f.read()
        self.learner_output_ = output
        if self.verbose:
            # The symbols generated for labels and values (c1, v2, ...) are shown as the data's.
            sys.stdout.write(re.sub(r"\b[cvg][0-9]+\b", lambda m: shown.get(m.group(0), m.group(0)), output))
        class_index = {s: i for i, s in enumerate(self._class_symbols)}

        def decode_class(text):
            if text not in class_index:
                raise ValueError("unknown class %r" % text)
            return class_index[text]

        self._rules = read_hypothesis(hypothesis, self._display, self.feature_kinds_,
                                      lambda t: self._value_keys.get(t, UnknownSymbol(t)), decode_class)
        self._set_fitted_rules()
        return self

    def _generated_texts(self, writer):
        """The texts the writer generated for labels and values, each with the text of the
        label or value it stands for."""
        shown = {t: str(c) for t, c in zip(self._class_symbols, self.classes_) if t != str(c)}
        for text, key in writer.key["value"].items():
            original = writer.original[key]
            if not (isinstance(original, str) and original == text):
                shown[text] = str(original)
        return shown

    def _set_fitted_rules(self):
        """rules_ and feature_importances_ from _rules."""
        self.rules_ = [self._record(rule, r == len(self._rules) - 1) for r, rule in enumerate(self._rules)]
        credit = np.zeros(len(self._display))
        for _, conds, p, n in self._rules[:-1]:
            tested = {j for j, _, _, _ in conds} | {v for _, _, v, kind in conds if kind == "feature"}
            for j in tested:
                credit[j] += max(p - n, 0.0)
        total = credit.sum()
        self.feature_importances_ = credit / total if total > 0 else credit

    def _record(self, rule, default):
        cls, conds, p, n = rule
        shown = []
        for j, op, value, kind in conds:
            if kind == "feature":
                value = self._display[value]
            elif kind == "value":
                value = self._originals.get(value, value)
            elif kind == "values":
                value = tuple(self._originals.get(v, v) for v in value)
            shown.append(Condition(self._display[j], op, value, kind))
        return Rule(self.classes_[cls], tuple(shown), p, n, default)

    # ------------------------------------------------------------------------------------------
    # Prediction

    def _decisions(self, X, bags):
        check_is_fitted(self, "rules_")
        cols, _ = self._feature_columns(X, reset=False)
        n = len(cols[0])
        codes = self._bag_codes(bags, n)
        return deciding_rules(self._rules, self._comparable(cols), self.feature_kinds_, n, codes)

    def predict(self, X, bags=None):
        """The class of each example: that of the first rule whose conditions all hold, else the
        default class. With multiple_instance, bags gives each example's bag, and every example
        gets its bag's class: that of the first rule covering one of the bag's examples."""
        decided = self._decisions(X, bags)
        cls = np.array([rule[0] for rule in self._rules], dtype=int)
        return self.classes_[cls[decided]]

    def apply(self, X, bags=None):
        """Per example, the index in rules_ of the rule that decides it (with multiple_instance,
        that decides its bag), -1 when the default rule does; as the leaves of scikit-learn's
        trees' apply."""
        decided = self._decisions(X, bags)
        return np.where(decided == len(self._rules) - 1, -1, decided)

    def predict_proba(self, X, bags=None):
        """Per example, the Laplace estimate (p + 1) / (p + n + k) of the rule that decides it
        (see apply), for that rule's class: p and n are the training examples (bags) the rule
        decided of its class and of others, k the number of classes. The rest, (n + k - 1) /
        (p + n + k), is shared equally among the other classes, so rows sum to 1. With one class
        the row is 1. The estimate comes from the training counts alone."""
        decided = self._decisions(X, bags)
        k = len(self.classes_)
        table = np.empty((len(self._rules), k))
        for r, (cls, _, p, n) in enumerate(self._rules):
            own = 1.0 if k == 1 else (p + 1) / (p + n + k)
            table[r, :] = (1 - own) / (k - 1) if k > 1 else 0.0
            table[r, cls] = own
        return table[decided]

    # ------------------------------------------------------------------------------------------
    # The JSON document

    def to_json(self):
        """The fitted model as the JSON document tolvek-export writes (its schema is
        schema/halvik-rules.schema.json), with the labels and values of the data: a text as a
        JSON string, a number or a boolean as that JSON value (other labels are refused)."""
        check_is_fitted(self, "rules_")
        attributes = []
        for j, (name, kind) in enumerate(zip(self._display, self.feature_kinds_)):
            a = {"name": name, "kind": JSON_KINDS[kind]}
            if kind != _table.CONTINUOUS:
                a["values"] = [_json_label(v) for v in self._feature_values[j]]
            a["importance"] = float(self.feature_importances_[j])
            attributes.append(a)

        def condition(j, op, value, kind):
            c = {"attribute": self._display[j], "operator": op}
            if kind == "number":
                c["number"] = float(value)
            elif kind == "value":
                c["symbol"] = _json_label(self._originals.get(value, value))
            elif kind == "values":
                c["symbols"] = [_json_label(self._originals.get(v, v)) for v in value]
            elif kind == "feature":
                c["other_attribute"] = self._display[value]
            else:
                c[kind] = True  # "missing" or "any"
            return c

        def counts(cls, p, n):
            return {"class": _json_label(self.classes_[cls]), "p": float(p), "n": float(n)}

        rules = [dict(counts(cls, p, n), conditions=[condition(*c) for c in conds])
                 for cls, conds, p, n in self._rules[:-1]]
        default_class, _, default_p, default_n = self._rules[-1]
        document = {"format": FORMAT, "format_version": FORMAT_VERSION, "release": "halvik " + __version__,
                    "classes": [_json_label(c) for c in self.classes_], "attributes": attributes, "rules": rules,
                    "default": counts(default_class, default_p, default_n)}
        return json.dumps(document, indent=1, allow_nan=False)

    @classmethod
    def from_json(cls, text):
        """A fitted estimator that predicts with the rules of the JSON document text (from
        to_json or tolvek-export). X must then have the JSON's attributes as its columns, in
        its order; classes_ are its classes in their order. Its parameters are the
        defaults: fit learns afresh."""
        try:
            document = json.loads(text)
            if document.get("format") != FORMAT or document.get("format_version") != FORMAT_VERSION:
                raise ValueError("not a %s document of version %d" % (FORMAT, FORMAT_VERSION))
            est = cls()
            est._read_document(document)
        except (KeyError, TypeError, IndexError, AttributeError) as e:
            raise ValueError("the JSON document does not read as a model: %r" % (e,)) from None
        return est

    def _read_document(self, document):
        attributes = document["attributes"]
        self._display = [a["name"] for a in attributes]
        index = {name: j for j, name in enumerate(self._display)}
        kinds = {v: k for k, v in JSON_KINDS.items()}
        kinds["ignore"] = _table.NOMINAL  # no condition tests an ignored attribute
        unknown = [a["name"] for a in attributes if a["kind"] not in kinds]
        if unknown:
            raise ValueError("attribute %r is of a kind the estimator cannot take" % unknown[0])
        self.feature_kinds_ = [kinds[a["kind"]] for a in attributes]
        self._feature_values = [a.get("values") if kinds[a["kind"]] != _table.CONTINUOUS else None
                                for a in attributes]
        self.n_features_in_ = len(attributes)
        if self._display != ["x%d" % j for j in range(len(attributes))]:
            self.feature_names_in_ = np.array(self._display, dtype=object)
        self.classes_ = np.array(document["classes"])
        class_index = {_table.value_key(c): i for i, c in enumerate(document["classes"])}
        self._originals = {}

        def key(v):
            k = _table.value_key(v)
            self._originals[k] = v
            return k

        def condition(c):
            j, op = index[c["attribute"]], c["operator"]
            if "number" in c:
                return j, op, float(c["number"]), "number"
            if "symbol" in c:
                return j, op, key(c["symbol"]), "value"
            if "symbols" in c:
                return j, op, tuple(key(v) for v in c["symbols"]), "values"
            if "other_attribute" in c:
                return j, op, index[c["other_attribute"]], "feature"
            return j, op, None, "missing" if c.get("missing") else "any"

        self._rules = [(class_index[_table.value_key(r["class"])], [condition(c) for c in r["conditions"]],
                        float(r["p"]), float(r["n"])) for r in document["rules"]]
        d = document["default"]
        self._rules.append((class_index[_table.value_key(d["class"])], [], float(d["p"]), float(d["n"])))
        self._set_fitted_rules()

    def score(self, X, y, sample_weight=None, bags=None):
        """Mean accuracy of predict(X, bags) on y, one count per example."""
        return accuracy_score(y, self.predict(X, bags), sample_weight=sample_weight)

    def _more_tags(self):
        return {"X_types": ["2darray", "string"], "allow_nan": True}
