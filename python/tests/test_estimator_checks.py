"""scikit-learn's own suite of estimator checks."""
from sklearn.utils.estimator_checks import parametrize_with_checks

from halvik import HalvikClassifier


@parametrize_with_checks([HalvikClassifier(), HalvikClassifier(noisy=False, class_order="-freq", improve_numerical=True, reorder_rules=True),
                          HalvikClassifier(random_state=5, timeout=120)])
def test_sklearn_estimator_checks(estimator, check):
    check(estimator)
