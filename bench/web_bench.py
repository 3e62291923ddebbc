#!/usr/bin/python3
"""The interpreter in headless Chromium against the native binary: bench/interp's loop and
sieve (and any other NAMEs given), each the best of RUNS runs (default 5), the page and the
binary taken in turn, both on the processor BENCH_CPU (default the last one; empty: wherever
the system puts them). A page's time runs from the start of its run (the compiled code
instantiated) to the program's end, as the binary's includes its start-up.

    bench/web_bench.py path/to/zirko path/to/build-web [NAME...]

With --first-screen in place of the NAMEs it measures instead the page's time to its first
screen: from the start of the page's load to the moment the example it opens with (hello.zk)
has put its last line on the screen, the best of RUNS loads.
"""
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

here = os.path.dirname(os.path.abspath(__file__))


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    zirko, site_dir, names = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3:] or ['loop', 'sieve']
    first_screen = names == ['--first-screen']
    if first_screen:
        names = []
    runs = int(os.environ.get('RUNS', '5'))
    cpu = os.environ.get('BENCH_CPU', str(os.cpu_count() - 1))
    pin = ['taskset', '-c', cpu] if cpu and shutil.which('taskset') else []
    work = tempfile.mkdtemp(prefix='zirko-web-bench-')
    try:
        site = os.path.join(work, 'site')
        shutil.copytree(site_dir, site)
        for name in names:
            shutil.copy(os.path.join(here, 'interp', name + '.zk'), site)
        server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Quiet, directory=site))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        driver = os.path.join(work, 'chromedriver')
        with open(driver, 'w') as f:
            f.write('#!/bin/sh\nexec %s /usr/bin/chromedriver "$@"\n' % ' '.join(pin))
        os.chmod(driver, 0o755)
        options = webdriver.ChromeOptions()
        for a in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'):
            options.add_argument(a)
        browser = webdriver.Chrome(service=Service(driver), options=options)
        base = 'http://127.0.0.1:%d/index.html?src=' % server.server_address[1]

        def page_ms(name):
            browser.get(base + name + '.zk')
            end = time.time() + 120
            while time.time() < end:
                ms = browser.execute_script('const r = window.zirkoRun; return r && r.ended ? r.ended - r.started : 0')
                if ms:
                    return ms
                time.sleep(0.02)
            sys.exit('web_bench: %s did not end in the page' % name)

        def native_ms(name):
            t = time.perf_counter()
            subprocess.run(pin + [zirko, '--no-wait', os.path.join(here, 'interp', name + '.zk')],
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
            return (time.perf_counter() - t) * 1000

        # The moment the screen first holds the example's last line, noted by the page itself.
        browser.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': """
            new MutationObserver((_, seen) => {
              const text = document.getElementById('screen-text');
              if (text && text.textContent.includes('Пока!')) {
                window.zirkoFirstScreen = performance.now();
                seen.disconnect();
              }
            }).observe(document, {subtree: true, childList: true, characterData: true});"""})

        def first_screen_ms():
            browser.get(base.replace('?src=', ''))
            end = time.time() + 60
            while time.time() < end:
                ms = browser.execute_script('return window.zirkoFirstScreen || 0')
                if ms:
                    return ms
                time.sleep(0.02)
            sys.exit('web_bench: the page showed no first screen')

        if first_screen:
            try:
                print('first screen: %.0f ms' % min(first_screen_ms() for _ in range(runs)))
            finally:
                browser.quit()
                server.shutdown()
            return

        print('%-8s %10s %10s %7s' % ('program', 'page ms', 'native ms', 'ratio'))
        try:
            for name in names:
                page = native = float('inf')
                for _ in range(runs):
                    page = min(page, page_ms(name))
                    native = min(native, native_ms(name))
                print('%-8s %10.0f %10.0f %7.2f' % (name, page, native, page / native))
        finally:
            browser.quit()
            server.shutdown()
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
