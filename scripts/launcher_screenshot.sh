#!/usr/bin/env bash
# Shows the launcher as a user sees it: starts the real Brenmoor under a virtual X server, lets
# it run the real learner on the molecules example (--run-stem), and saves a PNG of its window.
#
#     scripts/launcher_screenshot.sh [BUILD_DIR [OUT.png]]
#
# BUILD_DIR defaults to build (it must hold bin/Brenmoor and bin/Halvik), OUT.png to
# BUILD_DIR/launcher.png. Needs Xvfb, xwininfo and ImageMagick's import (Debian: xvfb
# x11-utils imagemagick); CI does not run it. No window manager runs, so the picture is the
# dialog's client area with its menu bar, without a title bar.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$build/launcher.png}

for tool in Xvfb xwininfo import; do
  command -v "$tool" >/dev/null || { echo "launcher_screenshot: $tool is missing" >&2; exit 1; }
done
for program in Brenmoor Halvik; do
  [ -x "$build/bin/$program" ] || { echo "launcher_screenshot: no $build/bin/$program" >&2; exit 1; }
done

# The learner writes its result files beside the names file: work on a copy.
work=$(mktemp -d)
cp "$root"/examples/molecules/molecules.* "$work"/

display=
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "launcher_screenshot: no free display number" >&2; exit 1; }

xvfb_pid= launcher_pid=
cleanup() {
  [ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display

QT_QPA_PLATFORM=xcb "$build/bin/Brenmoor" --run-stem "$work/molecules.names" >/dev/null 2>&1 &
launcher_pid=$!

# The run starts as soon as the dialog is up; give the learner a moment after the window maps.
for _ in $(seq 100); do
  xwininfo -name "Halvik Launcher" >/dev/null 2>&1 && break
  kill -0 "$launcher_pid" 2>/dev/null || { echo "launcher_screenshot: Brenmoor ended early" >&2; exit 1; }
  sleep 0.1
done
xwininfo -name "Halvik Launcher" >/dev/null 2>&1 || { echo "launcher_screenshot: no window" >&2; exit 1; }
sleep 2
import -window "Halvik Launcher" "$out"
echo "$out"
