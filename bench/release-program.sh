# Sourced by the program benchmarks: sets `program` to the Release program in
# build/release (or $OVRAK_BUILD_DIR), building it when it is missing, after
# re-running the calling script inside xvfb-run when there is no display.
# The caller sets `root` and passes its own arguments on: . release-program.sh "$@"
if [[ -z "${DISPLAY:-}" && -z "${OVRAK_BENCH_UNDER_XVFB:-}" ]] && command -v xvfb-run >/dev/null; then
  exec env OVRAK_BENCH_UNDER_XVFB=1 xvfb-run -a "$0" "$@"
fi
build="${OVRAK_BUILD_DIR:-$root/build/release}"
program="$build/app/ovrak"
if [[ ! -x "$program" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j3 --target ovrak >/dev/null
fi
