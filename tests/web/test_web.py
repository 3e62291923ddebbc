#!/usr/bin/python3
"""The web page in a real browser: headless Chromium, driven through chromedriver, loads the
page from a static server on 127.0.0.1 and runs programs in it.

    tests/web/test_web.py path/to/zirko path/to/build-web

The native binary gives what each example must show: it runs with its input typed on a
pseudo-terminal, as the page types ?input=, and leaves its last screen (--dump-screen) and,
for the graphics example, the screen's picture (--screenshot).
"""
import functools
import http.server
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.keys import Keys

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ZIRKO = BUILD_WEB = None

# Programs of the tests' own, served beside the page.
PROGRAMS = {
    'spin.zk': 'PROGRAM\n{Spin}\n#<Spin>\n',
    # Waits for a mouse button (INT 33h, AX = 3), then prints the pointer's x and y.
    'mouse.zk': 'PROGRAM\n{Look}\n$(300)(0)\n$(301)(3)\n~(9)(51,300)\n#(303$)<Look>\n'
                '$(2)(304$,256*,305$+)\n$(2)(306$,256*,307$+)\n',
    # Prints the code of each key read, until Escape.
    'keys.zk': 'PROGRAM\n{Next}\n$(50)(1$)\n$(2)(50$)\n#(50$,27-)<Done>\n#<Next>\n{Done}\n',
    # Key and number reads in the middle of statements: a call's condition, then its
    # arguments; a fetch from a computed address; a store of two at a computed address; a
    # service's arguments (placed text, a delay); a call whose argument list is read at run time.
    'reads.zk': 'PROGRAM\n*(1$,97-)[2$]<Show>\n*(1$,97-)[2$]<Show>\n$(49)(0)\n$(50)(49$,1+$)\n$(59,1+)(1$,1$)\n'
                '$(2)(50$)\n$(2)(60$)\n$(2)(61$)\n~(19)(10,20,14,1,1$)\n~(15)(1$,48-)\n$(2)(2$)\n'
                '*(1$,98-)[2$,\'x]\'+]<Show>\n'
                '#<End>\n{Show}\n$(2)(G)\n**\n{End}\n',
    # A save of the key port reads a key; the return writes it back to the screen.
    'saves.zk': 'PROGRAM\n*<Keep>\n$(2)(1$)\n#<End>\n{Keep}\n?[1,70]\n$(70)(5)\n$(2)(70$)\n**\n{End}\n',
    # A tone that sounds until a key.
    'tone.zk': 'PROGRAM\n~(6)(440)\n$(50)(1$)\n~(6)(0)\n',
    # A load error: what the interpreter says of it reaches the page's messages.
    'bad.zk': 'PROGRAM\n$(2)(1)\nno statement here\n',
}


def example_case(name):
    """The example's input lines and arguments, as its test in tests/examples holds them."""
    lines, args = [], []
    with open(os.path.join(TOP, 'tests', 'examples', name + '.test'), encoding='utf-8') as f:
        for line in f:
            if line.startswith('; stdin: '):
                lines.append(line[len('; stdin: '):].rstrip('\n'))
            elif line.startswith('; args: '):
                args += line[len('; args: '):].split()
    return lines, args


def run_native(program, typed, args, cwd):
    """Runs the binary with `typed` typed on a terminal; the last screen's text and the exit code."""
    dump = os.path.join(cwd, 'screen.txt')
    master, slave = pty.openpty()
    proc = subprocess.Popen([ZIRKO, '--no-wait', '--dump-screen=' + dump] + args + [program], cwd=cwd,
                            stdin=slave, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Typed once the program reads keys one by one (or has ended without reading any).
    end = time.time() + 30
    while proc.poll() is None and termios.tcgetattr(slave)[3] & termios.ICANON and time.time() < end:
        time.sleep(0.01)
    os.close(slave)
    os.write(master, typed.replace('\n', '\r').encode('utf-8'))
    code = proc.wait(timeout=60)
    os.close(master)
    with open(dump, encoding='utf-8') as f:
        return f.read(), code


def native_stderr(name, lang):
    """What the binary writes on standard error for one of PROGRAMS under LANG=lang."""
    env = {k: v for k, v in os.environ.items() if k not in ('LANGUAGE', 'LC_ALL', 'LC_MESSAGES')}
    env['LANG'] = lang
    with tempfile.TemporaryDirectory(prefix='zirko-native-') as work:
        with open(os.path.join(work, name), 'w', encoding='utf-8') as f:
            f.write(PROGRAMS[name])
        return subprocess.run([ZIRKO, '--no-wait', name], cwd=work, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60).stderr.decode('utf-8')


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


class Files(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Site(unittest.TestCase):
    """The site served and a browser on it; `languages` is the browser's language list, the
    system's when None."""
    languages = None

    @classmethod
    def setUpClass(cls):
        cls.site = tempfile.mkdtemp(prefix='zirko-web-')
        shutil.copytree(BUILD_WEB, cls.site, dirs_exist_ok=True)
        for name, text in PROGRAMS.items():
            with open(os.path.join(cls.site, name), 'w', encoding='utf-8') as f:
                f.write(text)
        handler = functools.partial(Files, directory=cls.site)
        cls.server = Server(('127.0.0.1', 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = 'http://127.0.0.1:%d/' % cls.server.server_address[1]
        options = webdriver.ChromeOptions()
        # Sound as browsers allow it by default: only after the page's first click or key.
        for a in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage',
                  '--autoplay-policy=document-user-activation-required'):
            options.add_argument(a)
        if cls.languages:
            options.add_argument('--lang=' + cls.languages.split(',')[0])
            options.add_experimental_option('prefs', {'intl.accept_languages': cls.languages})
        cls.browser = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.shutdown()
        shutil.rmtree(cls.site)

    def open(self, query):
        self.browser.get(self.base + 'index.html?' + query)
        self.wait_for(lambda: self.js('return window.zirkoRun && window.zirkoRun.module ? 1 : 0'), 'the run to start')

    def js(self, script, *args):
        return self.browser.execute_script(script, *args)

    def wait_for(self, test, what, timeout=30):
        end = time.time() + timeout
        while time.time() < end:
            value = test()
            if value:
                return value
            time.sleep(0.05)
        self.fail('no ' + what + ' after %d s; the screen: %r' % (timeout, self.screen_text()))

    def screen_text(self):
        return self.js("return document.getElementById('screen-text').textContent")

    def exit_code(self):
        return self.wait_for(lambda: self.js("return document.getElementById('exit-code').textContent"),
                             'exit code', timeout=60)

    def canvas(self):
        return self.browser.find_element('id', 'screen')

    def messages(self):
        return self.js("return document.getElementById('messages').textContent")

    def status(self):
        return self.js("return document.getElementById('status').textContent")


class WebPage(Site):

    def test_every_example_shows_what_the_native_binary_shows(self):
        examples = sorted(n[:-3] for n in os.listdir(os.path.join(TOP, 'examples')) if n.endswith('.zk'))
        self.assertIn('hello', examples)
        for name in examples:
            with self.subTest(example=name):
                lines, args = example_case(name)
                # Those that read nothing get a key: some wait for one at the end.
                typed = ''.join(line + '\n' for line in lines) or 'x'
                work = tempfile.mkdtemp(prefix='zirko-native-')
                try:
                    for f in os.listdir(os.path.join(TOP, 'examples')):
                        shutil.copy(os.path.join(TOP, 'examples', f), work)
                    screen, code = run_native(name + '.zk', typed, args, work)
                finally:
                    shutil.rmtree(work)
                query = {'src': 'examples/%s.zk' % name, 'input': typed}
                seed = [a for a in args if a.startswith('--seed=')]
                if seed:
                    query['seed'] = seed[0][len('--seed='):]
                self.open(urllib.parse.urlencode(query))
                self.assertEqual(self.exit_code(), str(code))
                self.assertEqual(self.screen_text(), screen)

    def test_reads_inside_statements_go_on_as_in_the_native_binary(self):
        cases = [('reads', 'a12\nbcdef37\nb5\n'), ('saves', 'km')]
        for name, typed in cases:
            with self.subTest(program=name):
                work = tempfile.mkdtemp(prefix='zirko-native-')
                try:
                    with open(os.path.join(work, name + '.zk'), 'w', encoding='utf-8') as f:
                        f.write(PROGRAMS[name + '.zk'])
                    screen, code = run_native(name + '.zk', typed, [], work)
                finally:
                    shutil.rmtree(work)
                self.open(urllib.parse.urlencode({'src': name + '.zk', 'input': typed}))
                self.assertEqual(self.exit_code(), str(code))
                self.assertEqual(self.screen_text(), screen)

    def test_graphics_canvas_is_the_native_screenshot(self):
        work = tempfile.mkdtemp(prefix='zirko-native-')
        try:
            for f in os.listdir(os.path.join(TOP, 'examples')):
                shutil.copy(os.path.join(TOP, 'examples', f), work)
            # The screenshot is the screen at the end: without its closing ~(1)(0) the program
            # ends on the graphics the page shows at the prompt.
            path = os.path.join(work, 'graphics.zk')
            with open(path, 'rb') as f:
                source = f.read()
            self.assertEqual(source.count(b'~(1)(0)'), 1)
            with open(path, 'wb') as f:
                f.write(source.replace(b'~(1)(0)', b''))
            run_native('graphics.zk', 'x', ['--headless', '--screenshot=graphics.png'], work)
            shutil.copy(os.path.join(work, 'graphics.png'), os.path.join(self.site, 'native.png'))
        finally:
            shutil.rmtree(work)
        self.open('src=examples/graphics.zk')
        self.wait_for(lambda: 'Нажмите клавишу' in self.screen_text(), 'prompt for a key')
        # Pixels that differ between the canvas and the native picture, and the sizes.
        differ = self.browser.execute_async_script("""
            const done = arguments[0];
            const screen = document.getElementById('screen');
            const image = new Image();
            image.onload = () => {
              const c = document.createElement('canvas');
              c.width = image.width; c.height = image.height;
              const g = c.getContext('2d');
              g.drawImage(image, 0, 0);
              const a = g.getImageData(0, 0, c.width, c.height).data;
              const b = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
              let n = 0;
              for (let i = 0; i < Math.min(a.length, b.length); i += 4)
                if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++n;
              done([n, c.width, c.height, screen.width, screen.height]);
            };
            image.src = 'native.png';""")
        self.assertEqual(differ, [0, 640, 480, 640, 480])
        self.canvas().send_keys('x')
        self.assertEqual(self.exit_code(), '0')

    def test_stop_ends_a_busy_loop(self):
        self.open('src=spin.zk')
        self.wait_for(lambda: self.js('return window.zirkoRun.sleeps') >= 10, 'the loop under way')
        self.assertEqual(self.js("return document.getElementById('exit-code').textContent"), '')
        self.browser.find_element('id', 'stop').click()
        self.assertEqual(self.exit_code(), '255')
        self.assertIn('^C', self.screen_text())

    def test_restart_drops_the_waiting_run_and_starts_afresh(self):
        self.open('src=keys.zk')
        self.wait_for(lambda: 'Обработка...[ок]' in self.screen_text(), 'program under way')
        self.canvas().send_keys('x')
        self.wait_for(lambda: self.screen_text().endswith('120\n'), 'the key shown')
        self.js('window.oldRun = window.zirkoRun')
        self.browser.find_element('id', 'restart').click()
        self.wait_for(lambda: self.js('return window.zirkoRun !== window.oldRun && window.zirkoRun.module ? 1 : 0'),
                      'a new run')
        self.wait_for(lambda: self.screen_text().endswith('[ок]\n'), 'a fresh screen')
        # The dropped run sleeps no more, while the new one waits for a key, sleeping.
        before = self.js('return window.oldRun.sleeps')
        now = self.js('return window.zirkoRun.sleeps')
        self.wait_for(lambda: self.js('return window.zirkoRun.sleeps') >= now + 20, 'the new run waiting')
        self.assertEqual(self.js('return window.oldRun.sleeps'), before)
        self.canvas().send_keys(Keys.ESCAPE)
        self.assertEqual(self.exit_code(), '0')

    def test_a_key_read_waits_without_holding_the_page(self):
        self.open('src=keys.zk')
        self.wait_for(lambda: 'Обработка...[ок]' in self.screen_text(), 'program under way')
        # While the program waits the page answers at once, and the program looks for keys
        # every few milliseconds rather than turning without a pause.
        before, late = self.browser.execute_async_script("""
            const done = arguments[0], before = window.zirkoRun.sleeps, start = performance.now();
            setTimeout(() => done([before, performance.now() - start - 500]), 500);""")
        sleeps = self.js('return window.zirkoRun.sleeps') - before
        self.assertLess(late, 100)
        self.assertLess(sleeps, 150)
        self.assertEqual(self.js("return document.getElementById('exit-code').textContent"), '')

    def test_keys_reach_the_program_as_pc_keys(self):
        # A key typed, and the codes a key read gives for it (a key without a character
        # gives 0, then its scan code). Cyrillic comes from a Russian layout's key event.
        cases = [
            ('x', ['120']),
            ({'key': 'д', 'code': 'KeyL', 'text': 'д'}, ['164']),  # code page 866
            (Keys.ENTER, ['13']),
            (Keys.ARROW_UP, ['0', '72']),
            (Keys.F1, ['0', '59']),
            (Keys.CONTROL + 'a', ['1']),
            (Keys.ALT + '-', ['0', '130']),
            (Keys.ALT + Keys.SPACE, ['32']),
            (Keys.CONTROL + ']', ['29']),
            # Pause holds the program until the next key, which goes nowhere.
            (Keys.PAUSE + 'yz', ['122']),
        ]
        self.open('src=keys.zk')
        self.wait_for(lambda: 'Обработка...[ок]' in self.screen_text(), 'program under way')
        self.canvas().click()

        def codes():
            return self.screen_text().split('[ок]\n', 1)[-1].split()

        for key, expected in cases:
            with self.subTest(key=repr(key)):
                before = len(codes())
                if isinstance(key, dict):
                    for kind in ('keyDown', 'keyUp'):
                        self.browser.execute_cdp_cmd('Input.dispatchKeyEvent', dict(key, type=kind))
                else:
                    self.canvas().send_keys(key)
                self.wait_for(lambda: len(codes()) >= before + len(expected), 'codes %s' % expected, timeout=5)
                self.assertEqual(codes()[before:], expected)
        self.canvas().send_keys(Keys.ESCAPE)
        self.assertEqual(self.exit_code(), '0')

    def test_the_mouse_reaches_int_33h(self):
        # On the text screen the driver counts 8 to a character cell: column 10, row 5.
        self.open('src=mouse.zk')
        self.wait_for(lambda: 'Обработка...[ок]' in self.screen_text(), 'program under way')
        x, y = self.js("""
            const c = document.getElementById('screen'), r = c.getBoundingClientRect();
            return [r.left + (10 * 9 + 4) * r.width / c.width, r.top + (5 * 16 + 8) * r.height / c.height];""")
        # The program polls the button's state: held down until it has seen it, as a hand would.
        def mouse(kind):
            self.browser.execute_cdp_cmd('Input.dispatchMouseEvent',
                                         {'type': kind, 'x': x, 'y': y, 'button': 'left', 'clickCount': 1})
        mouse('mouseMoved')
        mouse('mousePressed')
        self.assertEqual(self.exit_code(), '0')
        mouse('mouseReleased')
        self.assertEqual(self.screen_text().split('[ок]\n', 1)[-1].split()[:2], ['80', '40'])

    def test_written_files_are_offered_for_download(self):
        self.open('src=examples/filecopy.zk')
        self.assertEqual(self.exit_code(), '0')
        links = self.browser.execute_async_script("""
            const done = arguments[0];
            Promise.all([...document.querySelectorAll('#files a')].map(
                async (a) => [a.download, await (await fetch(a.href)).text()])).then(done);""")
        self.assertEqual(sorted(links), [['zirko-copy.txt', 'Hello, files!\r\n'], ['zirko-demo.txt', 'Hello, files!\r\n']])

    def test_an_uploaded_file_is_there_for_the_program_in_the_editor(self):
        data = os.path.join(self.site, 'upload', 'data.txt')
        os.makedirs(os.path.dirname(data), exist_ok=True)
        with open(data, 'wb') as f:
            f.write(b'From the disk')
        self.browser.get(self.base + 'index.html')
        self.browser.find_element('id', 'upload').send_keys(data)
        self.wait_for(lambda: 'data.txt' in self.js("return document.getElementById('status').textContent"),
                      'upload noted')
        source = "PROGRAM\n$(200)('data.txt',0)\n~(10)(200,1,0)\n{Show}\n~(12)(1,300,301)\n$(1)(300$)\n" \
                 "#(301$)<Shown>\n#<Show>\n{Shown}\n"
        self.js("document.getElementById('source').value = arguments[0]", source)
        self.browser.find_element('id', 'run').click()
        self.wait_for(lambda: self.status() == 'program.zk ended', 'the edited program ended')
        self.assertEqual(self.exit_code(), '0')
        self.assertIn('From the disk', self.screen_text())

    def example_shown(self):
        return self.js("return document.getElementById('example').value")

    def test_a_shared_address_runs_the_program_under_its_own_name(self):
        # Edited code is a program of its own, not the example it came from; either way a
        # shared program is none of the examples on the site.
        cases = [(None, 'Пока!', 'hello.zk'), ('PROGRAM\n[Из ссылки]\n', 'Из ссылки', 'program.zk')]
        for edit, shown, name in cases:
            with self.subTest(edited=bool(edit)):
                self.open('src=examples/hello.zk')
                self.exit_code()
                if edit:
                    editor = self.browser.find_element('id', 'source')
                    editor.clear()
                    editor.send_keys(edit)
                self.browser.find_element('id', 'share').click()
                link = self.wait_for(lambda: re.search('#.*z=', self.browser.current_url) and self.browser.current_url,
                                     'address with the program')
                self.browser.get('about:blank')
                self.browser.get(link)
                self.assertEqual(self.exit_code(), '0')
                self.assertIn(shown, self.screen_text())
                self.assertEqual(self.status(), name + ' ended')
                self.assertEqual(self.example_shown(), '')

    def test_the_plain_page_opens_with_the_first_example_run(self):
        self.open('')
        self.assertEqual(self.exit_code(), '0')
        self.assertIn('Привет! Hello from ZIRKO.', self.screen_text())
        self.assertEqual(self.example_shown(), 'hello.zk')
        with open(os.path.join(TOP, 'examples', 'hello.zk'), encoding='utf-8') as f:
            self.assertEqual(self.js("return document.getElementById('source').value"), f.read())
        self.assertEqual(self.browser.find_element('id', 'run').text, 'Run')

    def test_the_example_menu_names_the_example_in_the_editor(self):
        cases = [('src=examples/factorial.zk', 'factorial.zk'), ('src=examples/../examples/screen.zk', 'screen.zk'),
                 ('src=keys.zk', '')]
        for query, example in cases:
            with self.subTest(query=query):
                self.open(query)
                self.assertEqual(self.example_shown(), example)
        # Edited, the text is no example; run, it is program.zk.
        self.open('src=examples/hello.zk')
        self.exit_code()
        editor = self.browser.find_element('id', 'source')
        editor.send_keys(Keys.CONTROL + Keys.END)
        editor.send_keys('\n[Ещё]\n')
        self.assertEqual(self.example_shown(), '')
        self.browser.find_element('id', 'run').click()
        self.wait_for(lambda: self.status() == 'program.zk ended', 'the edited program ended')
        self.assertIn('Ещё', self.screen_text())

    def test_the_page_says_sound_waits_for_a_click_or_key(self):
        self.open('src=tone.zk')
        note = lambda: self.js("const n = document.getElementById('sound'); return [n.textContent, n.className]")
        self.wait_for(lambda: note()[1] == 'missed', 'the tone noted as not heard')
        self.assertIn('click or press a key', note()[0])
        self.canvas().click()
        self.wait_for(lambda: note() == ['Sound on', ''], 'sound on after the click')
        self.canvas().send_keys('x')
        self.assertEqual(self.exit_code(), '0')

    def test_a_load_error_reads_as_the_native_binary_writes_it_in_english(self):
        self.open('src=bad.zk')
        self.exit_code()
        self.assertEqual(self.messages(), native_stderr('bad.zk', 'C'))

    def test_the_page_downloads_no_megabytes_of_zeros(self):
        # The interpreter's decoded-line pool is zero-filled memory, not data in zirko.wasm.
        self.open('src=examples/hello.zk')
        self.exit_code()
        sizes = self.js("return performance.getEntriesByType('resource').map((e) => [e.name, e.encodedBodySize])")
        self.assertIn('zirko.wasm', ' '.join(name for name, _ in sizes))
        self.assertLess(sum(size for _, size in sizes), 1000000, sizes)


class RussianPage(Site):
    """The page in a browser whose language is Russian."""
    languages = 'ru-RU,ru'
    BAR = {
        'ru': ['Запустить', 'Стоп', 'Заново', 'Пример', 'Открыть', 'Файлы для программы', 'Поделиться',
               'Код выхода:'],
        'en': ['Run', 'Stop', 'Restart', 'Example', 'Open', 'Files for the program', 'Share', 'Exit code:'],
    }

    def bar(self):
        return self.js("return [...document.querySelectorAll('header [data-text]')].map((e) => e.textContent)")

    def choose(self, language):
        self.browser.find_element('id', 'language').find_element('css selector', '[value=%s]' % language).click()

    def test_the_bar_speaks_russian_and_the_switch_turns_it_to_english_for_good(self):
        self.open('')
        self.js("localStorage.clear()")
        self.open('')
        self.assertEqual(self.js('return navigator.languages[0]'), 'ru-RU')
        self.assertEqual(self.exit_code(), '0')
        self.assertEqual(self.bar(), self.BAR['ru'])
        self.assertEqual(self.status(), 'hello.zk: завершена')
        self.assertIn('Звук', self.js("return document.getElementById('sound').textContent"))
        # The program's own screen is the program's, in every language of the page.
        self.assertIn('Привет! Hello from ZIRKO.', self.screen_text())
        # The switch changes the page at once, status line included, and the choice stays.
        for language, ended in (('en', 'hello.zk ended'), ('ru', 'hello.zk: завершена')):
            with self.subTest(language=language):
                self.choose(language)
                self.assertEqual(self.bar(), self.BAR[language])
                self.assertEqual(self.status(), ended)
                self.assertEqual(self.js('return document.documentElement.lang'), language)
                self.open('')
                self.assertEqual(self.exit_code(), '0')
                self.assertEqual(self.bar(), self.BAR[language])
                self.assertEqual(self.js("return document.getElementById('language').value"), language)

    def test_the_interpreters_messages_follow_the_language_from_the_next_run(self):
        self.open('')
        self.js("localStorage.clear()")
        self.open('src=bad.zk')
        self.exit_code()
        russian = native_stderr('bad.zk', 'ru_RU.UTF-8')
        if 'строка' not in russian:
            self.skipTest('the native binary speaks no Russian here: no ru_RU.UTF-8 locale')
        self.assertEqual(self.messages(), russian)
        # A run under way keeps its language, and the status line says so.
        self.open('src=spin.zk')
        self.choose('en')
        self.assertEqual(self.status(), 'running spin.zk; its messages in English from the next run')
        self.choose('ru')
        self.assertEqual(self.status(), 'выполняется spin.zk')
        self.choose('en')
        self.open('src=bad.zk')
        self.exit_code()
        self.assertEqual(self.messages(), native_stderr('bad.zk', 'C'))
        self.js("localStorage.clear()")


if __name__ == '__main__':
    if len(sys.argv) < 3:
        sys.exit('usage: test_web.py path/to/zirko path/to/build-web')
    ZIRKO, BUILD_WEB = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
