#!/usr/bin/env python3
"""How fast zirko-lsp answers a change to a large file: a source that fills the code image to
about 59,000 of its 60,000 bytes with 1000 labels and 1000 references (half of them through a
macro), changed 30 times; prints the median time from the change to its diagnostics and exits 1
above 20 ms. Usage: bench/lsp_bench.py [path/to/zirko-lsp] (default build-bench's, built as
Release)."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, "tests", "lsp"))
from lsp_client import Client  # noqa: E402

LIMIT_MS = 20


def main():
    server = sys.argv[1] if len(sys.argv) > 1 else None
    if server is None:
        build = os.path.join(top, "build-bench")
        subprocess.run(["cmake", "-S", top, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DZIRKO_TESTS=OFF"],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build, "--target", "zirko-lsp", "-j", str(os.cpu_count())],
                       check=True, stdout=subprocess.DEVNULL)
        server = os.path.join(build, "zirko-lsp")
    lines = ["PROGRAM", "DEFINE GO='#'"]
    for i in range(1000):
        lines += ["{L%d}" % i, ("GO<L%d>" if i % 2 else "*<L%d>") % ((i * 7) % 1000)]
    text = "\n".join(lines) + "\n"
    while len(text) < 59000:
        text += "$(100)(1,2+)\n"
    with tempfile.TemporaryDirectory() as work:
        client = Client(os.path.abspath(server))
        client.request("initialize", {"processId": None, "rootUri": "file://" + work, "capabilities": {}})
        uri = "file://" + work + "/big.zk"
        client.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "zirko", "version": 1,
                                                                "text": text}})
        client.settle()
        times = []
        for k in range(30):
            start = time.perf_counter()
            client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": k + 2},
                                                     "contentChanges": [{"text": text + "$(100)(%d)\n" % k}]})
            while True:  # up to the diagnostics of this change
                message = client.receive()
                if message.get("method") == "textDocument/publishDiagnostics" and message["params"]["uri"] == uri:
                    break
            times.append((time.perf_counter() - start) * 1000)
        client.stop()
    median = statistics.median(times)
    print(f"a change to a {len(text)}-byte file with 1000 labels: {median:.1f} ms (median of 30), limit {LIMIT_MS} ms")
    return 0 if median <= LIMIT_MS else 1


if __name__ == "__main__":
    sys.exit(main())
