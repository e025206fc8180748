"""Finding the learner program and running it on the files of one fit."""
import os
import shutil
import subprocess
from pathlib import Path

ENV_VAR = "HALVIK_LEARNER"
PROGRAM_NAMES = ("tolvek", "Halvik")
STEM = "halvik"

HOW_TO_GET_IT = (
    "Build it in the repository with\n"
    "    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build --target Halvik\n"
    "and install it with 'cmake --install build' (it installs Halvik and the tolvek link), or name "
    "the program with the learner_path parameter or the %s environment variable." % ENV_VAR
)


class LearnerNotFoundError(FileNotFoundError):
    """No learner program where the estimator looks for one."""


class LearnerError(RuntimeError):
    """The learner stopped with an error, or reported errors in the files it was given."""


def _runnable(path):
    return os.path.isfile(path) and os.access(path, os.X_OK)


def _repository_build():
    # A source checkout: python/halvik/_learner.py sits two folders below the repository.
    return Path(__file__).resolve().parents[2] / "build" / "bin" / "Halvik"


def find_learner(learner_path=None):
    """The learner's path: learner_path, then $HALVIK_LEARNER, then tolvek or Halvik on PATH,
    then build/bin/Halvik of the repository this package sits in."""
    for given, origin in ((learner_path, "learner_path"), (os.environ.get(ENV_VAR) or None, ENV_VAR)):
        if given is None:
            continue
        given = os.fspath(given)
        found = given if os.sep in given else shutil.which(given)
        if found is None or not _runnable(found):
            raise LearnerNotFoundError("%s names %r, which is not a program that can be run.\n%s"
                                       % (origin, given, HOW_TO_GET_IT))
        return os.path.abspath(found)
    for name in PROGRAM_NAMES:
        found = shutil.which(name)
        if found is not None:
            return os.path.abspath(found)
    built = _repository_build()
    if _runnable(built):
        return str(built)
    raise LearnerNotFoundError("The learner program (%s) was not found: not on PATH and not at %s.\n%s"
                               % (" or ".join(PROGRAM_NAMES), built, HOW_TO_GET_IT))


def _problems(output):
    """The lines of the learner's output that report a fatal error or an error."""
    prefixes = ("fatal: ", "error: ", "error limit exceeded")
    positioned = tuple("%s.%s:" % (STEM, ext) for ext in ("names", "data", "test", "gram"))
    return [line for line in output.splitlines() if line.startswith(prefixes) or line.startswith(positioned)]


def run_learner(program, options, folder):
    """Runs program with options on the stem in folder and returns its output; raises
    LearnerError when it fails or reports errors (it goes on after most of them with a
    substitute value, which would make a model of other data than the caller's)."""
    try:
        done = subprocess.run([program] + list(options) + [STEM], cwd=folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
    except OSError as e:
        raise LearnerNotFoundError("The learner %s could not be started: %s.\n%s" % (program, e, HOW_TO_GET_IT)) from e
    output = done.stdout.decode("utf-8", "replace")
    problems = _problems(output)
    if done.returncode != 0:
        shown = problems or output.splitlines()[-20:]
        raise LearnerError("The learner failed (exit status %d):\n%s" % (done.returncode, "\n".join(shown)))
    if problems:
        raise LearnerError("The learner reported errors in the files written for it:\n%s" % "\n".join(problems))
    return output
