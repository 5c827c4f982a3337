#!/usr/bin/env bash
# Runs a program on a private X server of its own (Xvfb, 1600 x 1000, 24-bit colour, no
# window manager), so that tests see the X11 platform as a user's desktop gives it.
set -euo pipefail
if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is missing: install the Debian package xvfb (./test.sh does)" >&2
  exit 1
fi
work="$(mktemp -d)"
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
if ! read -r -t 30 number <"$work/display"; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number" QT_QPA_PLATFORM=xcb
"$@"
