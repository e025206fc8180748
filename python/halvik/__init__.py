"""Readable if-then rules from the Halvik learner, behind scikit-learn's estimator interface."""
from ._hypothesis import Condition, HypothesisFileError, Rule
from ._learner import LearnerError, LearnerNotFoundError, LearnerTimeoutError, __version__, find_learner
from .classifier import HalvikClassifier

__all__ = ["HalvikClassifier", "Rule", "Condition", "LearnerError", "LearnerNotFoundError", "LearnerTimeoutError",
           "HypothesisFileError", "find_learner"]
