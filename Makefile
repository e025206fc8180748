# Thin front over CMake. `make demo` builds the learner and runs it on a bundled example;
# `make test` builds and runs the whole suite twice: optimised, then with ASan and UBSan; the
# learning tests under ThreadSanitizer; and then the Python package's tests, the R package's
# check, the grid's tests and the problem generator's tests against the optimised learner.
# `make package` builds the
# Debian package halvik_<version>_<arch>.deb in the build folder (needs dpkg-dev).
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
# Debian's interpreter: it has the system's scikit-learn, pandas and pytest.
PYTHON ?= /usr/bin/python3
VENV ?= $(BUILD)/venv
R ?= R

.PHONY: all build demo test test-release test-sanitize test-thread test-python test-r test-grid test-scripts package clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The build says nothing unless it fails; the run shows the hypothesis and the summary.
demo:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target Halvik >/dev/null
	@cd examples/orchard && ../../$(BUILD)/bin/Halvik orchard
	@echo "(the learner's trace: cd examples/orchard && ../../$(BUILD)/bin/Halvik -v1 orchard)"

test: test-release test-sanitize test-thread test-python test-r test-grid test-scripts

test-release:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWITH_SANITIZERS=ON -DWITH_BENCHMARKS=OFF >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The learning tests, two learners on two threads among them, the statistics tests, whose
# walks and searches run on several threads, and the data tests that load and rank on several
# threads (the others hold an out-of-memory test that the sanitizer cannot run), under
# ThreadSanitizer.
test-thread:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWITH_THREAD_SANITIZER=ON -DWITH_BENCHMARKS=OFF -DWITH_LAUNCHER=OFF >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target learn_tests stats_tests data_tests
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/bin/learn_tests --gtest_brief=1
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/bin/stats_tests --gtest_brief=1
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/bin/data_tests --gtest_brief=1 --gtest_filter='*OnThreads*'

# The package installed into a virtual environment that sees the system's packages, tested there
# (from the top folder, so that the installed package is the one imported).
test-python:
	@if ! $(PYTHON) -c 'import sklearn, pandas, pytest, ensurepip' 2>/dev/null; then \
	  echo "test-python: skipped: $(PYTHON) lacks scikit-learn, pandas, pytest or venv" \
	       "(Debian: python3-sklearn python3-pandas python3-pytest python3-venv)"; \
	else \
	  set -e; \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null; \
	  cmake --build $(BUILD) -j $(JOBS) --target Halvik tolvek-export tolvek-apply; \
	  [ -x $(VENV)/bin/python ] || $(PYTHON) -m venv --system-site-packages $(VENV); \
	  $(VENV)/bin/python -m pip install -q --no-build-isolation --no-index --no-deps --force-reinstall ./python; \
	  HALVIK_LEARNER=$(abspath $(BUILD))/bin/Halvik $(VENV)/bin/python -m pytest -q -p no:cacheprovider python/tests; \
	fi

# The R package built and checked with `R CMD check --no-manual` (its testthat tests included)
# in $(BUILD)/r, against the optimised learner and tolvek-import; an error or a warning fails.
# The check looks its dependencies up in the package repositories: an empty local one keeps it
# off the network.
test-r:
	@if ! command -v $(R) >/dev/null 2>&1 || \
	    ! $(R) --vanilla --slave -e 'library(testthat); library(processx)' >/dev/null 2>&1; then \
	  echo "test-r: skipped: no R with testthat and processx" \
	       "(Debian: r-base-dev r-cran-testthat r-cran-processx)"; \
	else \
	  set -e; \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null; \
	  cmake --build $(BUILD) -j $(JOBS) --target Halvik tolvek-import; \
	  rm -rf $(BUILD)/r && mkdir -p $(BUILD)/r/repo/src/contrib; \
	  cd $(BUILD)/r && : >repo/src/contrib/PACKAGES; \
	  echo 'options(repos = c(local = "file://$(abspath $(BUILD))/r/repo"))' >Rprofile; \
	  export R_PROFILE_USER=$(abspath $(BUILD))/r/Rprofile; \
	  $(R) CMD build --no-manual $(abspath r) >build.log 2>&1 || { cat build.log; exit 1; }; \
	  if ! HALVIK_LEARNER=$(abspath $(BUILD))/bin/Halvik HALVIK_EXAMPLES=$(abspath examples) \
	       $(R) CMD check --no-manual halvik_*.tar.gz >check.log 2>&1 || \
	     ! grep -Eq '^Status: (OK|[0-9]+ NOTEs?)$$' check.log; then \
	    cat check.log; for f in halvik.Rcheck/tests/*.Rout.fail; do [ -f "$$f" ] && cat "$$f"; done; exit 1; \
	  fi; \
	  grep -E '^(Status|\* checking.*NOTE)' check.log; \
	fi

# pytest on the folder $(1) against the optimised learner, $(2) added to its environment; skipped
# without pytest.
define pytest_against_learner
	@if ! $(PYTHON) -c 'import pytest' 2>/dev/null; then \
	  echo "$@: skipped: $(PYTHON) lacks pytest (Debian: python3-pytest)"; \
	else \
	  set -e; \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null; \
	  cmake --build $(BUILD) -j $(JOBS) --target Halvik; \
	  $(2) HALVIK_LEARNER=$(abspath $(BUILD))/bin/Halvik \
	    $(PYTHON) -m pytest -q -rs -p no:cacheprovider $(1); \
	fi
endef

# tolvek-grid from the build folder (a copy beside the learner) against the optimised learner. Its
# GNU Parallel and Slurm tests run when those are there: Slurm when SLURM_CONF names a running
# cluster, as .ci/run starts one with scripts/slurm_single_node.sh.
test-grid:
	$(call pytest_against_learner,grid/tests,TOLVEK_GRID=$(abspath $(BUILD))/bin/tolvek-grid)

# The problem generator scripts/make_problem.py, its files read by the optimised learner (its dense
# family only where the interpreter has scikit-learn).
test-scripts:
	$(call pytest_against_learner,scripts/tests)

# CPack installs the optimised build into a staging folder and lets dpkg-shlibdeps compute the
# dependencies from the programs' libraries.
package:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
