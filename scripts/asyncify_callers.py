#!/usr/bin/env python3
"""The functions Asyncify must rewrite in the web build, one a line for ASYNCIFY_ONLY.

Reads binaryen's call graph (wasm-opt --print-call-graph) of the program linked without
Asyncify, with its functions' names, and writes every function that can be on the stack when the program yields: those
that call the page's sleep, the functions named as roots (where a wait reaches the host's
sleep through a pointer or a virtual call, which the call graph does not follow), and all
their callers, however far up. A root missing from the graph fails the build: renamed, it
would leave a wait that cannot yield. A function that must not be rewritten (for its speed)
is named with --keep-out: a part of its name; the script fails when one is found.
"""
import argparse
import re
import subprocess
import sys

EDGE = re.compile(r'^\s*"((?:[^"\\]|\\.)*)" -> "((?:[^"\\]|\\.)*)"; // call')


def unescape(name):
    return re.sub(r'\\([0-9a-fA-F]{2})', lambda m: chr(int(m.group(1), 16)), name)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('wasm_opt', help="binaryen's wasm-opt")
    parser.add_argument('wasm', help='the program, linked with --profiling-funcs')
    parser.add_argument('out', help='the list to write')
    parser.add_argument('--import', dest='imports', action='append', default=[], help='an import that sleeps')
    parser.add_argument('--root', action='append', default=[], help='a function that sleeps through a pointer')
    parser.add_argument('--keep-out', action='append', default=[], help='a part of the name of a function that must not wait')
    args = parser.parse_args()

    callers = {}
    names = set()
    graph = subprocess.run([args.wasm_opt, args.wasm, '--print-call-graph', '-o', '/dev/null'],
                           check=True, capture_output=True, text=True).stdout
    for line in graph.splitlines():
        m = EDGE.match(line)
        if not m:
            continue
        caller, callee = unescape(m.group(1)), unescape(m.group(2))
        callers.setdefault(callee, set()).add(caller)
        names.update((caller, callee))
    missing = [r for r in args.root + args.imports if r not in names]
    if missing:
        sys.exit('asyncify_callers: not in the call graph: ' + ', '.join(missing))

    found = set()
    todo = list(args.root)
    for name in args.imports:
        todo.extend(callers.get(name, ()))
    while todo:
        name = todo.pop()
        if name in found:
            continue
        found.add(name)
        todo.extend(callers.get(name, ()))
    kept_in = sorted(name for name in found if any(part in name for part in args.keep_out))
    if kept_in:
        sys.exit('asyncify_callers: can wait, but must not: ' + ', '.join(kept_in))
    with open(args.out, 'w', encoding='utf-8') as f:
        for name in sorted(found):
            f.write(name + '\n')


if __name__ == '__main__':
    main()
