#!/usr/bin/env python3
"""Runs the command blocks of README.md as a reader would type them, and checks what they show.

Two kinds of block are commands:
  - a fenced block whose lines start with "$ ": each such line is run (by the shell, with the
    build's programs first on PATH), and the lines shown after it, up to the next "$ " line, must
    appear in its output (standard output and standard error together) in that order; "..."
    stands for lines left out. Lines with a time in seconds match whatever the time is.
  - a fenced block marked ```sh: its lines are run together by bash, which must end with status 0.

Each block runs in a fresh temporary copy of the repository's examples/ (a "$ " block in the
folder of the example its last word names, examples/<stem>, when there is one; otherwise in the
copy's top folder, where "examples/..." paths work), so that nothing it writes stays behind;
the "$ " lines of one block run one after the other in the same folder.

An HTML comment on the line right before a block changes how it runs:
  <!-- readme-test: skip: REASON -->    not run (a build, an installation, a long run); REASON
                                        is printed
  <!-- readme-test: needs PROGRAM -->   run only when PROGRAM is on PATH (R's Rscript, say),
                                        otherwise reported as skipped
  <!-- readme-test: in FOLDER -->       run in the copy of FOLDER (relative to the repository)

Usage: readme_commands.py README.md BIN_DIR
Exit status 0 when every block that ran did as shown, 1 otherwise.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

MARK = re.compile(r"<!--\s*readme-test:\s*(skip|needs|in)\b:?\s*(.*?)\s*-->")
TIME = re.compile(r"\d+\.\d+\s*(\+/-\s*\d+\.\d+\s*)?(sec)?")


def blocks(text):
    """(line number, info string, lines, mark) of every fenced block, mark the comment before."""
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        m = re.match(r"^```(\S*)\s*$", lines[i])
        if not m:
            i += 1
            continue
        start, info = i, m.group(1)
        j = i + 1
        while j < len(lines) and lines[j].strip() != "```":
            j += 1
        previous = lines[start - 1] if start > 0 else ""
        mark = MARK.search(previous)
        yield start + 1, info, lines[start + 1 : j], mark
        i = j + 1


def same_line(shown, got):
    if shown == got:
        return True
    # A time in seconds differs from run to run and from build to build.
    return "time" in shown.lower() and TIME.sub("T", shown).rstrip() == TIME.sub("T", got).rstrip()


def shows(output, expected):
    """Whether the expected lines appear in output in order ("..." matching any lines)."""
    got = output.split("\n")
    at = 0
    for line in expected:
        if line.strip() == "...":
            continue
        while at < len(got) and not same_line(line, got[at]):
            at += 1
        if at == len(got):
            return False, line
        at += 1
    return True, None


def run(command, cwd, env):
    r = subprocess.run(["bash", "-c", command], cwd=cwd, env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True, timeout=120)
    return r.returncode, r.stdout


def main():
    readme, bin_dir = sys.argv[1], os.path.abspath(sys.argv[2])
    top = os.path.dirname(os.path.abspath(readme))
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
    failures = ran = 0
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    for number, info, lines, mark in blocks(text):
        commands = [l for l in lines if l.startswith("$ ")]
        if info != "sh" and not commands:
            continue  # a listing, not commands
        where = f"README.md:{number}"
        folder = None
        if mark and mark.group(1) == "skip":
            print(f"{where}: skipped: {mark.group(2)}")
            continue
        if mark and mark.group(1) == "needs" and shutil.which(mark.group(2)) is None:
            print(f"{where}: skipped: needs {mark.group(2)}")
            continue
        if mark and mark.group(1) == "in":
            folder = mark.group(2)
        with tempfile.TemporaryDirectory(prefix="readme_") as tmp:
            # As a fresh clone has them: without what earlier runs left there.
            left = shutil.ignore_patterns("*.hyp", "*.ntx", "folds")
            shutil.copytree(os.path.join(top, "examples"), os.path.join(tmp, "examples"), ignore=left)
            if folder is not None and not folder.startswith("examples"):
                shutil.copytree(os.path.join(top, folder), os.path.join(tmp, folder))
            ran += 1
            if info == "sh":
                status, out = run("set -e\n" + "\n".join(lines), os.path.join(tmp, folder or ""), env)
                if status != 0:
                    failures += 1
                    print(f"{where}: status {status}\n{out}")
                continue
            for k, line in enumerate(lines):
                if not line.startswith("$ "):
                    continue
                command = line[2:]
                expected = []
                for later in lines[k + 1 :]:
                    if later.startswith("$ "):
                        break
                    expected.append(later)
                cwd = os.path.join(tmp, folder) if folder else tmp
                stems = [w for w in command.split() if os.path.isdir(os.path.join(tmp, "examples", w))]
                if folder is None and stems:
                    cwd = os.path.join(tmp, "examples", stems[-1])
                status, out = run(command, cwd, env)
                ok, missing = shows(out, expected)
                if not ok:
                    failures += 1
                    print(f"{where}: {command}: the output lacks\n  {missing}\nit was:\n{out}")
    print(f"{ran} blocks run, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
