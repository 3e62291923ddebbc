#!/usr/bin/env python3
"""zirko-lsp's diagnostics on every end-to-end program are those of zirko --check: none that
--check does not give and none missing, each at its file and line with the console's message."""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Client  # noqa: E402

PLACED = re.compile(r"^(.+?):(\d+): (error|warning): (.*)$")
UNPLACED = re.compile(r"^zirko: (error|warning): (.*)$")


def check_lines(zirko, work, name):
    proc = subprocess.run([zirko, "--check", "--diagnostics=gnu", name], cwd=work, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=50)
    lines = set()
    for line in proc.stderr.decode("utf-8", "replace").splitlines():
        if m := PLACED.match(line):
            lines.add(line)
        elif m := UNPLACED.match(line):
            lines.add(f"{name}:1: {m[1]}: {m[2]}")
    return lines


def server_lines(client, work):
    lines = set()
    for uri, diagnostics in client.diagnostics.items():
        path = os.path.relpath(urllib.parse.unquote(uri[len("file://"):]), work)
        for d in diagnostics:
            text = f"{path}:{d['range']['start']['line'] + 1}: {'warning' if d['severity'] == 2 else 'error'}: " + d["message"]
            if "relatedInformation" in d:
                text += f" ({d['relatedInformation'][0]['message']})"
            lines.add(text)
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--zirko", required=True)
    parser.add_argument("e2e")
    args = parser.parse_args()
    args.zirko = os.path.abspath(args.zirko)
    client = Client(os.path.abspath(args.server))
    client.request("initialize", {"processId": None, "rootUri": None, "capabilities": {}})
    client.notify("initialized", {})
    failures = 0
    programs = sorted(glob.glob(os.path.join(args.e2e, "**", "*.zk"), recursive=True))
    for program in programs:
        with tempfile.TemporaryDirectory() as work:
            work = os.path.realpath(work)
            shutil.copy(program, work)
            base = program[:-3]
            if os.path.isdir(base + ".files"):
                shutil.copytree(base + ".files", work, dirs_exist_ok=True)
            name = os.path.basename(program)
            expected = check_lines(args.zirko, work, name)
            with open(program, "rb") as f:
                text = f.read().decode("utf-8", "surrogateescape")
            if any("\udc80" <= ch <= "\udcff" for ch in text):
                continue  # no editor holds text that is not UTF-8: the server reads it from the disk
            uri = "file://" + urllib.parse.quote(os.path.join(work, name))
            client.diagnostics = {}
            client.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "zirko", "version": 1,
                                                                    "text": text}})
            client.settle()
            got = server_lines(client, work)
            client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
            client.settle()
            if got != expected:
                failures += 1
                print(f"{program}:", file=sys.stderr)
                for line in sorted(expected - got):
                    print(f"  missing: {line}", file=sys.stderr)
                for line in sorted(got - expected):
                    print(f"  extra:   {line}", file=sys.stderr)
    client.stop()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
