#!/usr/bin/env bash
# Time from a quit request (SIGTERM) to the process's exit, for a fresh project
# run headless, with the request sent at several moments after start: early ones
# land while the program still boots and the engine reads its shader cache.
# Builds the Release program in build/release (or $OVRAK_BUILD_DIR) when it is missing. Under no
# display it runs itself inside xvfb-run.
#   bench/quit_time.sh [delays in seconds, default "0.2 0.5 1 3"]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
delays="${1:-0.2 0.5 1 3}"
. "$root/bench/release-program.sh" "$@"

config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
now() { date +%s.%N; }

echo "quit request to exit, headless, load $(cut -d' ' -f1-3 /proc/loadavg)"
for delay in $delays; do
  # The first run of a fresh folder writes the shader cache; later runs read it.
  for folder in fresh warm; do
    dir="$config/$delay-$folder"
    [[ $folder == warm ]] && cp -r "$config/$delay-fresh" "$dir" || mkdir -p "$dir"
    OVRAK_CONFIG_DIR="$dir" "$program" --headless --no-updates >"$dir.log" 2>&1 &
    pid=$!
    sleep "$delay"
    t0="$(now)"
    kill -TERM "$pid" 2>/dev/null || true
    status=0
    wait "$pid" || status=$?
    t1="$(now)"
    awk -v d="$delay" -v f="$folder" -v t0="$t0" -v t1="$t1" -v s="$status" \
      'BEGIN { printf "  request at %4.1f s, %-5s folder: %4.0f ms (exit %d)\n", d, f, 1000 * (t1 - t0), s }'
  done
done
