// The web page around the interpreter (appended to zirko.js, after createZirko): the canvas
// that is the PC screen, the Run / Stop / Restart bar, the program's source from the
// examples, a local file, a drop, ?src=URL or a shared address, the editor, the program's
// files in the page's memory file system, and the queue of the page's events that the
// interpreter's host (browser.cpp) takes.
(function () {
  'use strict';
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d');
  const params = new URLSearchParams(location.search);
  const runDir = '/run';

  // What the page says, in each of its languages: the bar's labels and titles (the elements
  // marked data-text, data-title, data-label), its notices and its messages. What a program
  // writes on its screen is the program's and stays as it is.
  const texts = {
    en: {
      run: 'Run', runTitle: 'Run the program in the editor', stop: 'Stop', restart: 'Restart',
      restartTitle: 'Run the last program again from the start', example: 'Example', open: 'Open',
      upload: 'Files for the program', share: 'Share', shareTitle: 'Put the program into the page\'s address',
      exitCode: 'Exit code:', language: 'Language', screen: 'PC screen; focus it to type',
      files: 'Files the program wrote', source: 'Program: edit it, then Run',
      running: (name) => 'running ' + name, ended: (name) => name + ' ended',
      languageNext: (name) => 'running ' + name + '; its messages in English from the next run',
      ready: (names) => names + ' ready for the program',
      linkCopied: 'link copied', linkInAddress: 'link in the address bar',
      noSound: 'No sound in this browser', soundOn: 'Sound on',
      soundOff: 'Sound off until you click or press a key on the page (the browser\'s rule)',
      bytes: (n) => n + (n === 1 ? ' byte' : ' bytes'),
      srcElsewhere: '?src must name a file of this site',
    },
    ru: {
      run: 'Запустить', runTitle: 'Запустить программу из редактора', stop: 'Стоп', restart: 'Заново',
      restartTitle: 'Запустить последнюю программу заново с начала', example: 'Пример', open: 'Открыть',
      upload: 'Файлы для программы', share: 'Поделиться', shareTitle: 'Поместить программу в адрес страницы',
      exitCode: 'Код выхода:', language: 'Язык', screen: 'Экран ПК; чтобы печатать, переведите на него фокус',
      files: 'Файлы, записанные программой', source: 'Программа: измените её и нажмите «Запустить»',
      running: (name) => 'выполняется ' + name, ended: (name) => name + ': завершена',
      languageNext: (name) => 'выполняется ' + name + '; сообщения на русском — со следующего запуска',
      ready: (names) => names + ': доступно программе',
      linkCopied: 'ссылка скопирована', linkInAddress: 'ссылка — в адресной строке',
      noSound: 'В этом браузере нет звука', soundOn: 'Звук включён',
      soundOff: 'Звук выключен, пока вы не щёлкнете по странице или не нажмёте клавишу (правило браузера)',
      bytes: (n) => n + ' ' + ({ one: 'байт', few: 'байта' }[new Intl.PluralRules('ru').select(n)] || 'байт'),
      srcElsewhere: '?src должен указывать на файл этого сайта',
    },
  };
  // The language chosen on the page, else the browser's first that the page speaks.
  const languageKey = 'zirko-language';
  function chosenLanguage() {
    let stored = null;
    try { stored = localStorage.getItem(languageKey); } catch (_) { /* storage off */ }
    if (stored in texts) return stored;
    for (const tag of navigator.languages || [navigator.language]) {
      const base = String(tag).toLowerCase().split('-')[0];
      if (base in texts) return base;
    }
    return 'en';
  }
  let language = chosenLanguage();
  function t(key, ...args) {
    const text = texts[language][key];
    return typeof text === 'function' ? text(...args) : text;
  }
  // The status line keeps what it says, to say it again in another language.
  let statusNow = null;
  function applyLanguage() {
    document.documentElement.lang = language;
    for (const e of document.querySelectorAll('[data-text]')) e.textContent = t(e.dataset.text);
    for (const e of document.querySelectorAll('[data-title]')) e.title = t(e.dataset.title);
    for (const e of document.querySelectorAll('[data-label]')) e.setAttribute('aria-label', t(e.dataset.label));
    $('language').value = language;
    if (statusNow) status(...statusNow);
    noteSound();
  }
  $('language').addEventListener('change', (e) => {
    language = e.target.value;
    try { localStorage.setItem(languageKey, language); } catch (_) { /* storage off */ }
    applyLanguage();
    // The run under way keeps the messages' language it started with.
    if (run) status(run.language === language ? 'running' : 'languageNext', run.name);
  });

  // The interpreter's own messages (what it writes on stderr) come from the compiled
  // catalogue of the page's language, beside the page; English needs none.
  const catalogues = new Map();
  const cataloguePath = (lang) => 'locale/' + lang + '/LC_MESSAGES/zirko.mo';
  async function catalogueFor(lang) {
    if (lang === 'en') return null;
    if (!catalogues.has(lang)) {
      try { catalogues.set(lang, await fetchBytes(cataloguePath(lang))); } catch (_) { return null; }  // English, then
    }
    return catalogues.get(lang);
  }

  // Event kinds as the host numbers them.
  const KEY = 1, TEXT = 2, MOUSE = 3, BREAK = 4;

  // PC keys by KeyboardEvent.code: their scan codes (set 1), 0x100 added for the keys that
  // send E0 first, Pause as 0x145. The machine's keyboard gives the codes a program reads.
  const pcKeys = {
    Escape: 0x01, Minus: 0x0c, Equal: 0x0d, Backspace: 0x0e, Tab: 0x0f, BracketLeft: 0x1a, BracketRight: 0x1b,
    Enter: 0x1c, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, Backslash: 0x2b, Comma: 0x33, Period: 0x34,
    Slash: 0x35, NumpadMultiply: 0x37, Space: 0x39, Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49,
    NumpadSubtract: 0x4a, Numpad4: 0x4b, Numpad5: 0x4c, Numpad6: 0x4d, NumpadAdd: 0x4e, Numpad1: 0x4f,
    Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52, NumpadDecimal: 0x53, IntlBackslash: 0x56, F11: 0x57,
    F12: 0x58, NumpadEnter: 0x11c, NumpadDivide: 0x135, Pause: 0x145, Cancel: 0x145, Home: 0x147,
    ArrowUp: 0x148, PageUp: 0x149, ArrowLeft: 0x14b, ArrowRight: 0x14d, End: 0x14f, ArrowDown: 0x150,
    PageDown: 0x151, Insert: 0x152, Delete: 0x153,
  };
  const letterScans = [0x1e, 0x30, 0x2e, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                       0x31, 0x18, 0x19, 0x10, 0x13, 0x1f, 0x14, 0x16, 0x2f, 0x11, 0x2d, 0x15, 0x2c];
  for (let i = 0; i < 26; ++i) pcKeys['Key' + String.fromCharCode(65 + i)] = letterScans[i];
  for (let i = 1; i <= 10; ++i) pcKeys['Digit' + (i % 10)] = 1 + i;
  for (let i = 1; i <= 10; ++i) pcKeys['F' + i] = 0x3a + i;
  // Ctrl with these stays the browser's: its tabs, its zoom.
  const browserCtrl = /^(Digit\d|Minus|Equal|Numpad(\d|Add|Subtract))$/;

  // The run under way: its module, event queue and files.
  let run = null;
  let last = null;  // {bytes, name, base, extra}: what Restart runs again
  let audio = null;
  let toneNow = 0;

  // A program's end unwinds the interpreter's stack with an exception of the runtime's own.
  window.addEventListener('error', (e) => { if (e.error && e.error.name === 'ExitStatus') e.preventDefault(); });
  window.addEventListener('unhandledrejection', (e) => { if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault(); });

  function status(key, ...args) {
    statusNow = [key, ...args];
    $('status').textContent = t(key, ...args);
  }
  function message(text) { $('messages').textContent += text + '\n'; }

  // The speaker: a square wave. Browsers keep a page's sound off until its first click or key
  // (their autoplay rule), so the page says whether it is heard, marked while a tone goes unheard.
  function noteSound() {
    const note = $('sound');
    const on = audio && audio.ctx.state === 'running';
    note.textContent = t(!audio ? 'noSound' : on ? 'soundOn' : 'soundOff');
    note.classList.toggle('missed', !on && toneNow > 0);
  }
  function startAudio() {
    if (!audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return noteSound();
      const ctx = new Context();
      const oscillator = ctx.createOscillator();
      const gain = ctx.createGain();
      oscillator.type = 'square';
      gain.gain.value = 0;
      oscillator.connect(gain).connect(ctx.destination);
      oscillator.start();
      audio = { ctx, oscillator, gain };
      ctx.onstatechange = noteSound;
      tone(toneNow);
    }
    if (audio.ctx.state === 'suspended') audio.ctx.resume();
    noteSound();
  }
  function tone(hertz) {
    toneNow = hertz;
    noteSound();
    if (!audio) return;
    const t = audio.ctx.currentTime;
    if (hertz > 0) audio.oscillator.frequency.setValueAtTime(Math.min(hertz, 20000), t);
    audio.gain.gain.setValueAtTime(hertz > 0 ? 0.08 : 0, t);
  }
  window.addEventListener('pointerdown', startAudio, { capture: true });
  window.addEventListener('keydown', startAudio, { capture: true });

  // Whole multiples of the screen's size where they fit, crisp pixels either way.
  function fitCanvas() {
    const w = canvas.width, h = canvas.height;
    const roomW = Math.max(document.documentElement.clientWidth - 16, 160);
    const roomH = Math.max(window.innerHeight - 120, 120);
    let scale = Math.min(roomW / w, roomH / h);
    if (scale >= 1) scale = Math.floor(scale);
    canvas.style.width = Math.round(w * scale) + 'px';
    canvas.style.height = Math.round(h * scale) + 'px';
  }
  window.addEventListener('resize', fitCanvas);

  function show(rgb, width, height) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      fitCanvas();
    }
    const image = context.createImageData(width, height);
    const d = image.data;
    for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      d[j] = rgb[i];
      d[j + 1] = rgb[i + 1];
      d[j + 2] = rgb[i + 2];
      d[j + 3] = 255;
    }
    context.putImageData(image, 0, 0);
  }

  // Text without its keys: the machine finds the key that types each character.
  function pushText(text, queue) {
    for (const ch of text) {
      if (ch === '\n') queue.push([TEXT, 13, -1, 0]);
      else if (ch !== '\r') queue.push([TEXT, ch.codePointAt(0), -1, 0]);
    }
  }

  // A key as a PC key with the shift keys held; what it types as text, in the user's layout.
  function onKey(e) {
    if (!run) return;
    const ctrl = e.ctrlKey, alt = e.altKey;
    if (ctrl && !alt && browserCtrl.test(e.code)) return;
    const key = pcKeys[e.code] || 0;
    const text = !ctrl && !alt && [...e.key].length === 1;
    if (!key && !text) return;
    if (key) run.queue.push([KEY, key, (e.shiftKey ? 1 : 0) | (ctrl ? 2 : 0) | (alt ? 4 : 0), 0]);
    if (text) run.queue.push([TEXT, e.key.codePointAt(0), key, 0]);
    e.preventDefault();
  }
  canvas.addEventListener('keydown', onKey);

  let buttons = 0;
  function onMouse(e) {
    if (!run) return;
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * canvas.width / r.width);
    const y = Math.floor((e.clientY - r.top) * canvas.height / r.height);
    if (e.type === 'mousedown') buttons |= [1, 4, 2][e.button] || 0;
    if (e.type === 'mouseup') buttons &= ~([1, 4, 2][e.button] || 0);
    run.queue.push([MOUSE, x, y, buttons]);
  }
  for (const type of ['mousemove', 'mousedown', 'mouseup']) canvas.addEventListener(type, onMouse);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // The files under runDir: name to bytes.
  function listFiles(FS) {
    const files = new Map();
    for (const name of FS.readdir(runDir)) {
      const path = runDir + '/' + name;
      if (FS.isFile(FS.stat(path).mode)) files.set(name, FS.readFile(path));
    }
    return files;
  }
  function sameBytes(a, b) {
    if (!a || a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }

  // What the program wrote or changed, with download links.
  function showFiles(module, before) {
    const box = $('files');
    box.textContent = '';
    for (const [name, bytes] of listFiles(module.FS)) {
      if (sameBytes(before.get(name), bytes)) continue;
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      a.download = name;
      a.textContent = name + ' (' + t('bytes', bytes.length) + ')';
      box.appendChild(a);
    }
  }

  async function fetchBytes(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(url + ': ' + response.status + ' ' + response.statusText);
    return new Uint8Array(await response.arrayBuffer());
  }

  // The files a source names in USES lines, fetched from beside it, theirs in turn.
  async function fetchIncludes(bytes, base, files) {
    const text = decode(bytes);
    for (const m of text.matchAll(/^[ \t]*uses[ \t]+'*([^'\r\n]+)'/gim)) {
      const name = m[1].trim();
      if (files.has(name)) continue;
      try {
        const included = await fetchBytes(new URL(name, base));
        files.set(name, included);
        await fetchIncludes(included, new URL(name, base), files);
      } catch (error) {
        message('zirko: ' + error.message);  // the loader reports the missing file
      }
    }
  }

  function decode(bytes) {
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch (_) {
      return new TextDecoder('ibm866').decode(bytes);
    }
  }

  // A fresh instance for each run: the program starts on a new machine; the run before is
  // dropped where it waits.
  let compiled = null;  // the interpreter's code, compiled once for every run
  async function start(bytes, name, base, extra) {
    if (run) {
      run.dropped = true;
      tone(0);
    }
    last = { bytes, name, base, extra };
    const files = new Map(extra);
    files.set(name, bytes);
    try {
      if (!files.has('SVGA256.BGI')) files.set('SVGA256.BGI', await fetchBytes('SVGA256.BGI'));
      if (base) await fetchIncludes(bytes, base, files);
      if (!compiled) compiled = await WebAssembly.compile(await fetchBytes('zirko.wasm'));
    } catch (error) {
      message('zirko: ' + error.message);
      return;
    }
    const lang = language, catalogue = await catalogueFor(lang);
    $('messages').textContent = '';
    $('files').textContent = '';
    $('exit-code').textContent = '';
    $('screen-text').textContent = '';
    const me = { queue: [], dropped: false, sleeps: 0, started: performance.now(), ended: 0, name, language: lang };
    run = me;
    if (params.has('input')) pushText(params.get('input'), me.queue);
    const channel = new MessageChannel();
    const woken = [];
    channel.port1.onmessage = () => woken.shift()();
    const args = params.has('seed') ? ['--seed=' + params.get('seed'), name] : [name];
    let before = null, instance = null;
    status('running', name);
    canvas.focus();
    // A dropped run draws and sounds no more, and never wakes from its sleep.
    const page = {
      show: (rgb, width, height) => { if (!me.dropped) show(rgb, width, height); },
      tone: (hertz) => { if (!me.dropped) tone(hertz); },
      text: (t) => { if (!me.dropped) $('screen-text').textContent = t; },
      nextEvent: () => me.queue.shift(),
      sleep: (ms) => new Promise((resolve) => {
        ++me.sleeps;
        const wake = () => { if (!me.dropped) resolve(); };
        if (ms > 0) setTimeout(wake, ms);
        else { woken.push(wake); channel.port2.postMessage(0); }
      }),
    };
    const module = await createZirko({
      arguments: args, zirkoPage: page,
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
        return {};
      },
      print: (t) => message(t), printErr: (t) => message(t),
      preRun: [(m) => {
        instance = m;
        // The messages' locale as a GNU program takes it; the browser's own LANG would not follow the switch.
        m.ENV.LANG = lang === 'en' ? 'C.UTF-8' : lang + '.UTF-8';
        m.ENV.LANGUAGE = lang;
        if (catalogue) {
          const path = '/' + cataloguePath(lang);
          m.FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
          m.FS.writeFile(path, catalogue);
        }
        m.FS.mkdir(runDir);
        m.FS.chdir(runDir);
        for (const [n, b] of files) {
          const parts = n.split('/');
          for (let i = 1; i < parts.length; ++i) {
            const dir = parts.slice(0, i).join('/');
            if (!m.FS.analyzePath(dir).exists) m.FS.mkdir(dir);
          }
          m.FS.writeFile(n, b);
        }
        before = listFiles(m.FS);
      }],
      onExit: (code) => {
        if (me.dropped) return;
        me.ended = performance.now();
        tone(0);
        $('exit-code').textContent = String(code);
        status('ended', name);
        run = null;
        showFiles(instance, before);
      },
    });
    window.zirkoRun = me;  // tests look at the run under way
    window.zirkoRun.module = module;
  }

  // The source as it was loaded (an example, a file, ?src= or a shared link): its text as the
  // editor holds it, its name, where its USES files are, and the example it is. Text edited
  // from it is a program of its own, run and shared as program.zk, the Example menu at "—".
  let loaded = { text: '', name: 'program.zk', base: null, example: '' };
  function editorBytes() { return new TextEncoder().encode($('source').value); }
  function unedited() { return $('source').value === loaded.text; }
  function editorName() { return unedited() ? loaded.name : 'program.zk'; }
  function showExample() { $('example').value = unedited() ? loaded.example : ''; }
  $('source').addEventListener('input', showExample);
  // NAME when url is examples/NAME of this site, one of the menu's.
  function exampleAt(url) {
    const names = [...$('example').options].map((o) => o.value).filter((n) => n);
    return (url && names.find((n) => new URL('examples/' + n, location.href).href === url.href)) || '';
  }
  function put(bytes, name, base, extra) {
    $('source').value = decode(bytes);
    loaded = { text: $('source').value, name, base, example: exampleAt(base) };
    showExample();
    start(bytes, name, base, extra || uploaded);
  }
  async function openExample(name) {
    const url = new URL('examples/' + name, location.href);
    put(await fetchBytes(url), name, url);
  }

  let uploaded = new Map();
  async function readFiles(list) {
    const out = [];
    for (const f of list) out.push([f.name, new Uint8Array(await f.arrayBuffer())]);
    return out;
  }

  $('run').addEventListener('click', () => start(editorBytes(), editorName(), loaded.base, uploaded));
  $('stop').addEventListener('click', () => { if (run) run.queue.push([BREAK, 0, 0, 0]); canvas.focus(); });
  $('restart').addEventListener('click', () => { if (last) start(last.bytes, last.name, last.base, last.extra); });
  $('example').addEventListener('change', async (e) => {
    const name = e.target.value;
    if (!name) return;
    try { await openExample(name); } catch (error) { message('zirko: ' + error.message); }
  });
  $('open').addEventListener('change', async (e) => {
    const [file] = await readFiles(e.target.files);
    if (file) put(file[1], file[0], null);
  });
  $('upload').addEventListener('change', async (e) => {
    for (const [n, b] of await readFiles(e.target.files)) uploaded.set(n, b);
    status('ready', [...uploaded.keys()].join(', '));
  });
  // A dropped program runs; other dropped files are there for it.
  document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', async (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    const files = await readFiles(e.dataTransfer.files);
    const program = files.find(([n]) => /\.zk$/i.test(n)) || files[0];
    for (const f of files) if (f !== program) uploaded.set(f[0], f[1]);
    if (program) put(program[1], program[0], null);
  });

  // Share: the source compressed into the address's fragment, so the link alone runs it.
  async function squeeze(bytes, stream) {
    const out = new Response(new Blob([bytes]).stream().pipeThrough(stream));
    return new Uint8Array(await out.arrayBuffer());
  }
  function toBase64Url(bytes) {
    let s = '';
    for (const b of bytes) s += String.fromCharCode(b);
    return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  function fromBase64Url(text) {
    const s = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    return Uint8Array.from(s, (c) => c.charCodeAt(0));
  }
  $('share').addEventListener('click', async () => {
    const packed = await squeeze(editorBytes(), new CompressionStream('deflate-raw'));
    const fragment = new URLSearchParams({ name: editorName(), z: toBase64Url(packed) });
    history.replaceState(null, '', '#' + fragment.toString());
    try { await navigator.clipboard.writeText(location.href); status('linkCopied'); } catch (_) { status('linkInAddress'); }
  });

  // The page opens on the first example, run, unless the address names a program.
  async function begin() {
    applyLanguage();
    fitCanvas();
    startAudio();
    const shared = new URLSearchParams(location.hash.slice(1));
    try {
      if (shared.has('z')) {
        // file=NAME:DATA, compressed as the program is: a file beside it, as if uploaded.
        for (const file of shared.getAll('file')) {
          const at = file.indexOf(':');
          uploaded.set(file.slice(0, at), await squeeze(fromBase64Url(file.slice(at + 1)), new DecompressionStream('deflate-raw')));
        }
        const bytes = await squeeze(fromBase64Url(shared.get('z')), new DecompressionStream('deflate-raw'));
        put(bytes, shared.get('name') || 'program.zk', null);
      } else if (params.has('src')) {
        const url = new URL(params.get('src'), location.href);
        if (url.origin !== location.origin) throw new Error(t('srcElsewhere'));
        put(await fetchBytes(url), decodeURIComponent(url.pathname.split('/').pop()) || 'program.zk', url);
      } else {
        await openExample('hello.zk');
      }
    } catch (error) {
      message('zirko: ' + error.message);
    }
  }
  begin();
})();
