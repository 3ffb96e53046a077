#!/usr/bin/env bash
# Prints what building costs, for the committed HEAD (a fresh clone, so local edits do not count):
#   1. CPU time (user+sys) of a cold build of everything CI builds: unity + precompiled
#      headers against a per-file build, same commit, same machine, one run each;
#   2. how many units a second clone in another folder compiles anew after a first
#      clone's build filled the cache (ccache across folders);
#   3. wall and CPU time of .ci/run on two cores (taskset -c 0,1) with a cold cache,
#      for HEAD and, with --baseline <rev>, for that commit too.
# Each measurement has its own ccache folder, so nothing is taken from or left in the shared cache.
# Usage: bash scripts/build-cost.sh [--only 1|2|3] [--baseline <rev>] [--jobs N]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
only="" baseline="" jobs="$(nproc)"
while [ $# -gt 0 ]; do
  case "$1" in
    --only) only="$2"; shift 2 ;;
    --baseline) baseline="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    *) echo "usage: $0 [--only 1|2|3] [--baseline <rev>] [--jobs N]" >&2; exit 2 ;;
  esac
done
work="$(mktemp -d /tmp/ovrak-cost.XXXXXX)"
trap 'rm -rf "$work"' EXIT
rev="$(git -C "$root" rev-parse --short HEAD)"
echo "build-cost: commit $rev, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

clone() {  # clone <folder> [rev]
  git clone --quiet --no-checkout "$root" "$1"
  git -C "$1" checkout --quiet "${2:-$rev}"
}

# timed <label> <command...>: runs the command, prints wall, user+sys seconds.
timed() {
  local label="$1"; shift
  local out="$work/time.$$"
  /usr/bin/env time -f "%e %U %S" -o "$out" "$@" >"$work/$label.log" 2>&1 || {
    echo "$label failed; see the log:"; tail -20 "$work/$label.log"; exit 1; }
  read -r wall user sys <"$out"
  cpu=$(echo "$user + $sys" | bc)
  # Wall time depends on what else runs; CPU time hardly does. The load says which it was.
  printf '  %-28s wall %7.0f s   cpu %7.0f s (user %.0f + sys %.0f)   load after %s\n' \
    "$label" "$wall" "$cpu" "$user" "$sys" "$(cut -d' ' -f1-3 /proc/loadavg)"
  eval "${label//[^a-z0-9]/_}_cpu=$cpu"
}

# The build test.sh makes (Debug, tests and benchmarks), cold: no compiler cache at all.
cold() {  # cold <label> <cmake options...>
  local label="$1"; shift
  local dir="$work/$label"
  clone "$dir"
  CCACHE_DISABLE=1 cmake -S "$dir" -B "$dir/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
  timed "$label" env CCACHE_DISABLE=1 cmake --build "$dir/build/test" -j "$jobs"
  rm -rf "$dir"
}

if [ -z "$only" ] || [ "$only" = 1 ]; then
  echo "1. cold build of everything CI builds, $jobs jobs, no cache"
  cold unity -DOVRAK_UNITY=ON -DOVRAK_PCH=ON
  cold perfile -DOVRAK_UNITY=OFF -DOVRAK_PCH=OFF
  printf '  unity + PCH / per-file CPU time: %.2f\n' "$(echo "$unity_cpu / $perfile_cpu" | bc -l)"
fi

if [ -z "$only" ] || [ "$only" = 2 ]; then
  echo "2. a second clone in another folder, after a build of the same commit (one ccache)"
  export CCACHE_DIR="$work/cc-shared"
  for side in first second; do
    clone "$work/$side"
    cmake -S "$work/$side" -B "$work/$side/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
    ccache -z >/dev/null
    timed "$side" cmake --build "$work/$side/build/test" -j "$jobs"
  done
  ccache --print-stats >"$work/stats"
  stat() { awk -v k="$1" '$1 == k { print $2 }' "$work/stats"; }
  direct=$(stat direct_cache_hit) pre=$(stat preprocessed_cache_hit) miss=$(stat cache_miss)
  total=$((direct + pre + miss))
  printf '  second clone: %d units, %d direct hits, %d preprocessed hits, %d compiled anew (%.1f %%)\n' \
    "$total" "$direct" "$pre" "$miss" "$(echo "100 * $miss / ($total + ($total == 0))" | bc -l)"
  unset CCACHE_DIR
  rm -rf "$work/first" "$work/second" "$work/cc-shared"
fi

if [ -z "$only" ] || [ "$only" = 3 ]; then
  echo "3. .ci/run on two cores (taskset -c 0,1), cold cache"
  for r in "$rev" $baseline; do
    clone "$work/ci-$r" "$r"
    (cd "$work/ci-$r" && timed "ci-$r" env CCACHE_DIR="$work/cc-$r" taskset -c 0,1 bash .ci/run)
    rm -rf "$work/ci-$r" "$work/cc-$r"
  done
fi
