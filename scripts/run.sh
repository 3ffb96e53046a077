#!/usr/bin/env bash
# Installs what is needed, builds the program (Release) and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOVRAK_TESTS=OFF -DOVRAK_BENCH=OFF >/dev/null
cmake --build "$build" --target ovrak
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" "$build/app/ovrak" "$@"
fi
exec "$build/app/ovrak" "$@"
