#!/usr/bin/env bash
# The engine's frame time with all eight deck windows open and docked (their
# cells live, asking the engine for deck, preview and layer pictures) against
# the same show with no window open: the real Release program with its
# interface, under its own Xvfb at 1920 × 1080, LP_NUM_THREADS=4.
# The show, built once through the patch API in a headless run and saved:
# 8 decks × 16 layers, each layer with content, a mask, one FX rack slot on and
# a 4-effect stack on the whole layer; four cards a deck, except deck 1, a Grid deck of 16 rows ×
# 32 cards with every cell filled (a Grid deck has no masks). Each run starts
# from a copy of that folder whose workspace lists the eight deck windows or
# none, and polls debug/engine/frameMs (the engine's last frame time) through
# the patch API, counting each engine frame once. Runs alternate open and none.
# Prints each run's median and p95, then both over all runs and their ratio.
# Builds the Release program in build/release (or $OVRAK_BUILD_DIR) when it is missing.
# The engine takes seconds a frame on llvmpipe with this show: keep runs long.
#   bench/deck_windows_engine.sh [rounds=3] [seconds=60] [settle seconds=10]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-3}"
seconds="${2:-60}"
settle="${3:-10}"
if [[ -z "${OVRAK_BENCH_UNDER_XVFB:-}" ]]; then
  exec env OVRAK_BENCH_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
export LP_NUM_THREADS=4
. "$root/bench/release-program.sh" "$@"
# The show's plug-ins, built beside the program when missing.
missing=()
for stem in plasma rings clouds noise stripes gradient blobs starfield shapes kaleido glow tint mirror; do
  [[ -f "$build/plugins/ffgl-plugin-ovrak-$stem.so" ]] || missing+=(--target "ffgl-plugin-ovrak-$stem")
done
if ((${#missing[@]})); then cmake --build "$build" -j3 "${missing[@]}" >/dev/null; fi

work="$(mktemp -d)"
pid=""
stop_program() {
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  pid=""
}
trap 'stop_program; rm -rf "$work"' EXIT

port=$((20000 + RANDOM % 20000))

# One patch API client for the three jobs: build the show, wait for a run to
# settle, sample the engine's frame time.
cat >"$work/api.py" <<'PY'
import socket, statistics, sys, time

def connect(port, patience=120.0):
    end = time.monotonic() + patience
    while True:
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=30)
            # A loading program may take a while to answer.
            s.settimeout(None)
            return s, s.makefile("r", encoding="utf-8", newline="\n")
        except OSError:
            if time.monotonic() > end:
                sys.exit(f"no patch API on port {port}")
            time.sleep(0.25)

class Api:
    def __init__(self, port):
        self.sock, self.reader = connect(port)

    def ask(self, line):
        self.sock.sendall(line.encode() + b"\n")
        answer = self.reader.readline().rstrip("\n")
        if answer.startswith("err"):
            sys.exit(f"{line}: {answer}")
        return answer

    # Many lines at once: the program answers them in order, each fire with its own arguments.
    def batch(self, lines, chunk=200):
        for i in range(0, len(lines), chunk):
            part = lines[i:i + chunk]
            self.sock.sendall("".join(line + "\n" for line in part).encode())
            for line in part:
                answer = self.reader.readline().rstrip("\n")
                if answer.startswith("err"):
                    sys.exit(f"{line}: {answer}")

    def wait(self, path, patience=60.0):
        end = time.monotonic() + patience
        while True:
            self.sock.sendall(f"get {path}\n".encode())
            if not self.reader.readline().startswith("err"):
                return
            if time.monotonic() > end:
                sys.exit(f"{path} never appeared")
            time.sleep(0.1)

    def number(self, path):
        return float(self.ask(f"get {path}"))

CONTENT = ["plasma", "rings", "clouds", "noise", "stripes", "gradient", "blobs", "starfield"]
EFFECTS = ["kaleido", "glow", "tint", "mirror"]
def plugin(stem):
    return f"ffgl-plugin-ovrak-{stem}.so"

def build(api):
    decks = 8
    grid = 0
    api.batch([f"set compositor/decks/{d}/live 1" for d in range(decks)] +
              [f"fire cards/commands/deckMode cardDeck={grid} cardMode=2"])
    # A deck takes layers once it is live.
    api.wait("compositor/decks/7/layers/0/opacity")
    api.batch([f"fire compositor/commands/layerAdd layerDeck={d} layerBank=0" for d in range(decks) for _ in range(16)])
    for d in range(decks):
        api.wait(f"compositor/decks/{d}/layers/15/opacity")
    for d in range(decks):
        want = 32 if d == grid else 4
        have = int(api.number(f"compositor/decks/{d}/cards/count"))
        api.batch([f"fire cards/commands/cardAdd cardDeck={d} cardPos=-1 cardName= cardInShow="] * max(0, want - have) +
                  [f"fire cards/commands/cardRemove cardDeck={d} cardPos={p} cardInShow=" for p in range(have - 1, want - 1, -1)])
    for d in range(decks):
        lines = []
        for l in range(16):
            g = d * 16 + l
            base = f"compositor/decks/{d}/layers/{l}"
            if d == grid:
                for column in range(1, 33):
                    cell = plugin(CONTENT[(l + column) % len(CONTENT)])
                    lines.append(f"fire cards/commands/cellLoad cardDeck={d} cardRow={l} cardColumn={column} cardPath={cell}")
            else:
                lines.append(f"set {base}/content/plugin {plugin(CONTENT[(d + l) % len(CONTENT)])}")
                lines.append(f"set {base}/mask/plugin {plugin('shapes')}")
            lines.append(f"set {base}/fx/0/effect 1")
            lines.append(f"set {base}/fx/0/amount 0.5")
            for p, effect in enumerate(EFFECTS):
                lines.append(f"fire effects/commands/effectLoad effectStack={3 * g + 2} effectAt={p} "
                             f"effectPlugin={plugin(effect)} effectInsert=1")
        api.batch(lines)
    api.ask("set ui/workspace Bench")
    time.sleep(2)
    # What the runs rely on, read back; a Grid row takes its cell on the way to air.
    end = time.monotonic() + 120
    for d in range(decks):
        while True:
            layers = [l for l in range(16) if api.ask(f"get compositor/decks/{d}/layers/{l}/content/plugin")]
            stack = api.number(f"compositor/decks/{d}/layers/15/effects/count")
            cards = api.number(f"compositor/decks/{d}/cards/count")
            if len(layers) == 16 and stack == 4 and cards == (32 if d == grid else 4):
                break
            if time.monotonic() > end:
                sys.exit(f"deck {d + 1}: {len(layers)} layers with content, {stack:g} effects on its top layer, "
                         f"{cards:g} cards")
            time.sleep(0.5)

def settle(api, watched, seconds):
    end = time.monotonic() + 120
    while api.number("ui/watched/deckWindows") != watched or api.number("generators/pending") > 0:
        if time.monotonic() > end:
            sys.exit(f"the deck windows never reached {watched:g} (ui/watched/deckWindows)")
        time.sleep(0.25)
    time.sleep(seconds)

# Each engine frame once: the readout changes with every frame.
def sample(api, seconds):
    out, last = [], None
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        v = api.number("debug/engine/frameMs")
        if v != last and v > 0:
            out.append(v)
            last = v
        time.sleep(0.004)
    return out

def p95(values):
    s = sorted(values)
    return s[min(len(s) - 1, int(0.95 * len(s)))]

if __name__ == "__main__":
    job = sys.argv[1]
    if job == "build":
        build(Api(int(sys.argv[2])))
    elif job == "run":
        api = Api(int(sys.argv[2]))
        watched, seconds, hold, out = float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), sys.argv[6]
        settle(api, watched, hold)
        values = sample(api, seconds)
        if len(values) < 5:
            sys.exit(f"only {len(values)} engine frames in {seconds:g} s")
        with open(out, "a") as f:
            f.write("\n".join(f"{v:.4f}" for v in values) + "\n")
        print(f"{len(values):5d} frames  median {statistics.median(values):8.2f} ms  p95 {p95(values):8.2f} ms")
    elif job == "sum":
        opened = [float(x) for x in open(sys.argv[2])]
        closed = [float(x) for x in open(sys.argv[3])]
        mo, mc = statistics.median(opened), statistics.median(closed)
        print(f"all runs, open: {len(opened):5d} frames  median {mo:8.2f} ms  p95 {p95(opened):8.2f} ms")
        print(f"all runs, none: {len(closed):5d} frames  median {mc:8.2f} ms  p95 {p95(closed):8.2f} ms")
        print(f"open / none: median {mo / mc:.2f}x, p95 {p95(opened) / p95(closed):.2f}x")
PY

# The show, saved by a headless run.
show="$work/show"
mkdir -p "$show"
OVRAK_CONFIG_DIR="$show" "$program" --headless --no-updates --api-port "$port" >"$work/build.log" 2>&1 &
pid=$!
if ! python3 "$work/api.py" build "$port"; then
  tail -20 "$work/build.log" >&2
  exit 1
fi
stop_program
rm -f "$show/workspaces/Bench.ini"

echo "engine frame, deck windows open vs none: ${rounds} rounds of ${seconds} s, load $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq 1 "$rounds"); do
  for mode in open none; do
    dir="$work/$mode-$round"
    cp -a "$show" "$dir"
    mkdir -p "$dir/workspaces"
    if [[ $mode == open ]]; then
      printf 'deck%d\n' 0 1 2 3 4 5 6 7 >"$dir/workspaces/Bench.windows"
      watched=255
    else
      : >"$dir/workspaces/Bench.windows"
      watched=0
    fi
    port=$((port + 1))
    OVRAK_CONFIG_DIR="$dir" "$program" --no-updates --api-port "$port" >"$dir.log" 2>&1 &
    pid=$!
    # Xvfb has no window manager to maximise the main window: size it as one would.
    for _ in $(seq 1 600); do
      window="$(xdotool search --pid "$pid" --name '^Ovrak' 2>/dev/null | head -1)" && [[ -n "$window" ]] && break
      sleep 0.1
    done
    xdotool windowmove "$window" 0 0 windowsize "$window" 1920 1080
    printf '  round %d, %-4s: ' "$round" "$mode"
    if ! python3 "$work/api.py" run "$port" "$watched" "$seconds" "$settle" "$work/$mode.ms"; then
      tail -20 "$dir.log" >&2
      exit 1
    fi
    stop_program
    rm -rf "$dir"
  done
done
python3 "$work/api.py" sum "$work/open.ms" "$work/none.ms"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
