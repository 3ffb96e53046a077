#!/usr/bin/env bash
# Runs the published MCP client (pinned by package-lock.json) against the real
# program, headless, on a free loopback port. Exit 77 (skipped) without node.
# Usage: run.sh OVRAK_EXECUTABLE WORK_DIR
set -uo pipefail
exe=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "skipped: node and npm are needed for the MCP client check"
  exit 77
fi
mkdir -p "$work"
cp "$here/package.json" "$here/package-lock.json" "$here/check.mjs" "$work/"
# npm ci once per lock file.
if ! cmp -s "$here/package-lock.json" "$work/node_modules/.installed-lock" 2>/dev/null; then
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error) || { echo "npm ci failed"; exit 1; }
  cp "$here/package-lock.json" "$work/node_modules/.installed-lock"
fi

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
config=$(mktemp -d)
log="$config/ovrak.log"
OVRAK_CONFIG_DIR="$config" OVRAK_NO_UPDATES=1 HOME="$config" "$exe" --headless --mcp-port "$port" >"$log" 2>&1 &
pid=$!
cleanup() {
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
  rm -rf "$config"
}
trap cleanup EXIT
for _ in $(seq 1 600); do
  grep -q "mcp listening on $port" "$log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || { echo "the program ended:"; cat "$log"; exit 1; }
  sleep 0.1
done
(cd "$work" && timeout 120 node check.mjs "$port")
rc=$?
[ $rc -eq 0 ] || { echo "--- program output"; cat "$log"; }
exit $rc
