#!/usr/bin/env bash
# Runs every libFuzzer target of a -DOVRAK_FUZZ=ON build for SECONDS each,
# JOBS at a time, with its seed corpus and dictionary, under -rss_limit_mb=2048.
# Usage: scripts/fuzz-all.sh SECONDS [BUILD_DIR] [JOBS]
# New inputs go to BUILD_DIR/fuzz-corpus/<target>; findings and logs to
# BUILD_DIR/fuzz-findings/<target>. Exits 1 when any target found something.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz-all.sh SECONDS [BUILD_DIR] [JOBS]}
build=${2:-build/fuzz}
jobs=${3:-3}

run_one() {
  local bin=$1 name base dict corpus out
  name=$(basename "$bin")
  base=${name%_fuzz}
  corpus=$build/fuzz-corpus/$name
  out=$build/fuzz-findings/$name
  mkdir -p "$corpus" "$out"
  dict=()
  [ -f "fuzz/$base.dict" ] && dict=(-dict="fuzz/$base.dict")
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  if "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=25 -print_final_stats=1 \
      -artifact_prefix="$out/" "${dict[@]}" "$corpus" "${seeds[@]}" >"$out/log.txt" 2>&1; then
    echo "$name: nothing found in ${seconds}s ($(grep -o 'cov: [0-9]*' "$out/log.txt" | tail -1))"
  else
    echo "$name: FOUND something, see $out/log.txt"
    return 1
  fi
}

targets=("$build"/fuzz/*_fuzz)
[ -x "${targets[0]}" ] || { echo "no fuzz targets in $build/fuzz: build with -DOVRAK_FUZZ=ON first" >&2; exit 2; }
status=0
running=0
for bin in "${targets[@]}"; do
  run_one "$bin" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
