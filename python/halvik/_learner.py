"""Finding the learner program and running it on the files of one fit."""
import os
import shutil
import subprocess
from pathlib import Path

__version__ = "0.1.0"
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


class LearnerTimeoutError(LearnerError):
    """The learner did not finish within the estimator's timeout and was stopped."""


def _runnable(path):
    return os.path.isfile(path) and os.access(path, os.X_OK)


def _repository_build():
    # A source checkout: python/halvik/_learner.py sits two folders below the repository.
    return Path(__file__).resolve().parents[2] / "build" / "bin" / "Halvik"


def find_learner(learner_path=None):
    """The learner's path: learner_path, then $HALVIK_LEARNER, then tolvek or Halvik on PATH,
    then build/bin/Halvik of the repository this package sits in. LearnerNotFoundError, naming
    every place looked in, when none holds a program that can be run."""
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
    path = [d for d in os.environ.get("PATH", os.defpath).split(os.pathsep) if d]
    looked = ["the learner_path parameter: not given", "the %s environment variable: not set" % ENV_VAR]
    looked += ["%s: no %s" % (os.path.join(d, ""), " or ".join(PROGRAM_NAMES)) for d in path] or ["PATH: empty"]
    looked.append("%s: not there" % built)
    raise LearnerNotFoundError("The learner program (%s) was not found. Looked in:\n  %s\n%s"
                               % (" or ".join(PROGRAM_NAMES), "\n  ".join(looked), HOW_TO_GET_IT))


def _problems(output):
    """The lines of the learner's output that report a fatal error or an error."""
    prefixes = ("fatal: ", "error: ", "error limit exceeded")
    positioned = tuple("%s.%s:" % (STEM, ext) for ext in ("names", "data", "test", "gram"))
    return [line for line in output.splitlines() if line.startswith(prefixes) or line.startswith(positioned)]


def run_learner(program, options, folder, seed=None, timeout=None):
    """Runs program with options on the stem in folder and returns its output; raises
    LearnerError when it fails or reports errors (it goes on after most of them with a
    substitute value, which would make a model of other data than the caller's). seed goes to
    the learner as HALVIK_SEED; None keeps a HALVIK_SEED of the caller's environment away from
    it, so that the fit is the same wherever it runs. After timeout seconds (None: no limit) the
    learner is stopped with SIGTERM, which lets it remove its temporary files, then SIGKILL
    if it has not ended 5 seconds later, and LearnerTimeoutError is raised."""
    env = {k: v for k, v in os.environ.items() if k != "HALVIK_SEED"}
    if seed is not None:
        env["HALVIK_SEED"] = "%d" % seed
    try:
        child = subprocess.Popen([program] + list(options) + [STEM], cwd=folder, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    except OSError as e:
        raise LearnerNotFoundError("The learner %s could not be started: %s.\n%s" % (program, e, HOW_TO_GET_IT)) from e
    with child:
        try:
            out, _ = child.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            child.terminate()
            try:
                child.communicate(timeout=5)
            except subprocess.TimeoutExpired:
                child.kill()
                child.communicate()
            raise LearnerTimeoutError("The learner did not finish within the timeout of %g s and was stopped"
                                      % timeout) from None
        except BaseException:
            child.kill()  # an interrupt of fit must not leave the learner running
            raise
    output = out.decode("utf-8", "replace")
    problems = _problems(output)
    if child.returncode != 0:
        shown = problems or output.splitlines()[-20:]
        raise LearnerError("The learner failed (exit status %d):\n%s" % (child.returncode, "\n".join(shown)))
    if problems:
        raise LearnerError("The learner reported errors in the files written for it:\n%s" % "\n".join(problems))
    if not os.path.isfile(os.path.join(folder, STEM + ".hyp")):
        raise LearnerError("The learner ended with status 0 but wrote no hypothesis file; its last lines:\n%s"
                           % "\n".join(output.splitlines()[-20:]))
    return output
