#!/usr/bin/env python3
"""Talk to a running Ovrak over its patch API (a line protocol on 127.0.0.1).

  ovrakctl.py [--port N] VERB [ARGS ...]   send one line made of the arguments
  ovrakctl.py [--port N] < lines.txt       send each line of standard input

Start the program with --api-port N (or enable the patch API in the Project
window). Each answer is printed on its own line. The exit code is 1 when any
answer begins with "err", 2 when the program cannot be reached. Python's
standard library only.
"""
import argparse
import socket
import sys

DEFAULT_PORT = 9770


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=DEFAULT_PORT, help="patch API port (default %(default)s)")
    parser.add_argument("words", nargs=argparse.REMAINDER, help="one command line, e.g. get tempo/bpm")
    args = parser.parse_args()

    if args.words:
        lines = [" ".join(args.words)]
    else:
        lines = [line.rstrip("\r\n") for line in sys.stdin]
    # The server answers only lines that hold a word.
    lines = [line for line in lines if line.strip()]
    if not lines:
        return 0

    try:
        conn = socket.create_connection(("127.0.0.1", args.port), timeout=10)
    except OSError as e:
        print(f"ovrakctl: cannot reach 127.0.0.1:{args.port}: {e.strerror or e}", file=sys.stderr)
        return 2

    failed = False
    with conn:
        # await may hold its answer for as long as its own timeout says.
        conn.settimeout(None)
        reader = conn.makefile("r", encoding="utf-8", errors="replace", newline="\n")
        for line in lines:
            conn.sendall(line.encode("utf-8") + b"\n")
            answer = reader.readline()
            if not answer:
                print("ovrakctl: the program closed the connection", file=sys.stderr)
                return 2
            answer = answer.rstrip("\n")
            print(answer)
            failed = failed or answer.startswith("err")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
