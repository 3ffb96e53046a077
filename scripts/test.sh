#!/usr/bin/env bash
# Installs what is needed, builds everything (Debug, with tests and benchmarks) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
# As many jobs as cores, no more: the machine may be busy with other work.
cmake --build "$build" -j "$(nproc)"
jobs=$(nproc)
# GL tests need a display; xvfb-run gives each run its own server. -noreset:
# the server would reset whenever its last client left, dropping a test's
# connection made at that moment.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24 -noreset" ctest --test-dir "$build" --output-on-failure -j "$jobs"
fi
exec ctest --test-dir "$build" --output-on-failure -j "$jobs"
