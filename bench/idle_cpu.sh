#!/usr/bin/env bash
# Process CPU of a fresh project run headless at the default engine rate, every
# thread included (the rasteriser's too), as a percentage of one core.
# Builds the Release program in build/release (or $OVRAK_BUILD_DIR) when it is missing. Under no
# display it runs itself inside xvfb-run.
#   bench/idle_cpu.sh [seconds=15] [settle seconds=5]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-15}"
settle="${2:-5}"
. "$root/bench/release-program.sh" "$@"

config="$(mktemp -d)"
cleanup() {
  if [[ -n "${pid:-}" ]] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$config"
}
trap cleanup EXIT

OVRAK_CONFIG_DIR="$config" "$program" --headless --no-updates >"$config/out.log" 2>&1 &
pid=$!

# utime + stime of the whole process (fields 14 and 15 of /proc/<pid>/stat, in ticks).
ticks() {
  # The command name may hold spaces: count fields after its closing parenthesis.
  local stat
  stat="$(cat "/proc/$pid/stat")"
  stat="${stat##*) }"
  read -r -a f <<<"$stat"
  echo $((f[11] + f[12]))
}

sleep "$settle"
if ! kill -0 "$pid" 2>/dev/null; then
  echo "ovrak exited before the measurement:" >&2
  cat "$config/out.log" >&2
  exit 1
fi
# Per thread: "<tid> <name> <utime+stime>" from /proc/<pid>/task/*/stat.
thread_ticks() {
  local t stat name
  for t in /proc/"$pid"/task/*; do
    stat="$(cat "$t/stat" 2>/dev/null)" || continue
    name="${stat#*(}"
    name="${name%%) *}"
    stat="${stat##*) }"
    read -r -a f <<<"$stat"
    echo "${t##*/} ${name// /_} $((f[11] + f[12]))"
  done
}

hz="$(getconf CLK_TCK)"
before="$(thread_ticks)"
t0="$(ticks)"
w0="$(date +%s.%N)"
sleep "$seconds"
t1="$(ticks)"
w1="$(date +%s.%N)"
after="$(thread_ticks)"
threads="$(ls "/proc/$pid/task" | wc -l)"

awk -v t="$((t1 - t0))" -v hz="$hz" -v w0="$w0" -v w1="$w1" -v n="$threads" 'BEGIN {
  wall = w1 - w0
  printf "headless idle: %.1f %% of one core over %.1f s (%d threads)\n", 100 * t / hz / wall, wall, n
}'
# The threads that cost anything, by name (rasteriser threads summed under theirs).
awk -v hz="$hz" -v w0="$w0" -v w1="$w1" '
  NR == FNR { start[$1] = $3; next }
  { used = $3 - ($1 in start ? start[$1] : 0); if (used > 0) cost[$2] += used }
  END { for (n in cost) printf "  %-16s %5.1f %%\n", n, 100 * cost[n] / hz / (w1 - w0) }
' <(echo "$before") <(echo "$after") | sort -k2 -nr
