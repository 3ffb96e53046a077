#!/usr/bin/env bash
# Installs what is needed, builds the program (Release) and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVRAK_TESTS=OFF -DOVRAK_BENCH=OFF >/dev/null
# As many jobs as cores, no more: the machine may be busy with other work.
cmake --build "$build" --target ovrak -j "$(nproc)"
headless=0
for arg in "$@"; do [ "$arg" = "--headless" ] && headless=1; done
# A headless run needs no display: with none it renders on EGL.
if [ -z "${DISPLAY:-}" ] && [ "$headless" = 0 ]; then
  # A virtual display in its own session: Ctrl+C reaches only the program,
  # which saves and closes its windows before the server goes away.
  fifo="$(mktemp -u)"
  mkfifo "$fifo"
  setsid Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$fifo"' EXIT
  read -r screen <"$fifo"
  status=0
  DISPLAY=":$screen" "$build/app/ovrak" "$@" || status=$?
  exit "$status"
fi
exec "$build/app/ovrak" "$@"
