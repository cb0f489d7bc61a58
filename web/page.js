// The page around the program: draws the cells the module hands over with the VGA font,
// blinks, forwards keys, pastes and clicks, and resolves the program's waits. Every rule
// of the program (screens, keys, traps, text) lives in the module.
'use strict';

(function () {
  const COLS = 80, ROWS = 25, CW = 8, CH = 16, W = COLS * CW, H = ROWS * CH;

  const canvas = document.getElementById('screen');
  const ctx = canvas.getContext('2d', { alpha: false });
  const image = ctx.createImageData(W, H);
  const pixels = new Uint32Array(image.data.buffer);
  const copy = document.getElementById('copy');
  const announce = document.getElementById('announce');
  const typing = document.getElementById('typing');
  const frame = document.getElementById('frame');

  const copyRows = [];
  for (let r = 0; r < ROWS; r++) {
    const div = document.createElement('div');
    copy.appendChild(div);
    copyRows.push(div);
  }

  // The build's version, as index.html asked for this script: every file is asked for with
  // it, so a host may cache them long and an update is never mixed with old files.
  const version = document.currentScript ? new URL(document.currentScript.src).search : '';

  const fontLoad = fetch('font.bin' + version).then((r) => {
    if (!r.ok) throw new Error('font.bin: ' + r.status);
    return r.arrayBuffer();
  }).then((b) => new Uint8Array(b));

  let font = null;
  const palette = new Uint32Array(16);
  const cssPalette = [];
  const shown = new Uint8Array(COLS * ROWS * 2);
  const blinkCanvas = document.getElementById('blink');
  const blinkCtx = blinkCanvas.getContext('2d');
  const blinkImage = blinkCtx.createImageData(W, H);
  const blinkPixels = new Uint32Array(blinkImage.data.buffer);
  const cursorBox = document.getElementById('cursor');
  let cursor = { index: -1, shape: 0 };
  let sleeping = null;
  let ready = false;
  let running = true;
  let audio = null;

  // What tests and the figures read.
  const stats = {
    ready: false, frames: 0, waitingForKey: false, waits: [], firstFrameAt: 0, lastFrameAt: 0, shownAt: {}, title: '',
    ended: false, status: 0, keyToDraw: [], cells: shown, cursorIndex: () => cursor.index,
    cursorShape: () => cursor.shape,
  };
  window.tolvanes = stats;
  let pendingKeyAt = 0;
  let titleNow = '';
  let announceDue = false;

  function dirtyNone() { return { x0: W, y0: H, x1: 0, y1: 0 }; }
  let dirty = dirtyNone();

  // A cell on the screen canvas; a blinking one shows its background there, and its glyph
  // on the blink canvas above, which the compositor shows and hides.
  function drawCell(i) {
    const ch = shown[2 * i], attr = shown[2 * i + 1];
    const fg = palette[attr & 15];
    const bg = palette[(attr >> 4) & 7];
    const blinks = (attr & 128) !== 0;
    const x = (i % COLS) * CW, y = Math.floor(i / COLS) * CH;
    let p = y * W + x;
    for (let row = 0; row < CH; row++, p += W) {
      const bits = font ? font[ch * CH + row] : 0;
      for (let col = 0; col < CW; col++) {
        const on = (bits & (0x80 >> col)) !== 0;
        pixels[p + col] = on && !blinks ? fg : bg;
        blinkPixels[p + col] = on && blinks ? fg : 0;
      }
    }
    if (x < dirty.x0) dirty.x0 = x;
    if (y < dirty.y0) dirty.y0 = y;
    if (x + CW > dirty.x1) dirty.x1 = x + CW;
    if (y + CH > dirty.y1) dirty.y1 = y + CH;
  }

  function putDirty(blinkChanged) {
    if (dirty.x1 > dirty.x0) {
      const w = dirty.x1 - dirty.x0, h = dirty.y1 - dirty.y0;
      ctx.putImageData(image, 0, 0, dirty.x0, dirty.y0, w, h);
      if (blinkChanged) blinkCtx.putImageData(blinkImage, 0, 0, dirty.x0, dirty.y0, w, h);
    }
    dirty = dirtyNone();
  }

  // The cursor in the colour of its cell's foreground: scan lines 14-15 (underline) or
  // 8-15 (the insert-mode half block).
  function placeCursor() {
    if (cursor.index < 0) {
      cursorBox.hidden = true;
      return;
    }
    const top = cursor.shape === 2 ? 8 : 14;
    const row = Math.floor(cursor.index / COLS), col = cursor.index % COLS;
    cursorBox.style.left = (col * 100 / COLS) + '%';
    cursorBox.style.top = ((row * CH + top) * 100 / H) + '%';
    cursorBox.style.height = ((CH - top) * 100 / H) + '%';
    cursorBox.style.background = cssPalette[shown[2 * cursor.index + 1] & 15];
    cursorBox.hidden = false;
  }

  function present(cells, row, col, shape, border, text) {
    cursor = { index: shape ? (row - 1) * COLS + (col - 1) : -1, shape };
    let blinkChanged = false;
    for (let i = 0; i < COLS * ROWS; i++) {
      const a = cells[2 * i + 1];
      if (cells[2 * i] !== shown[2 * i] || a !== shown[2 * i + 1]) {
        if ((a | shown[2 * i + 1]) & 128) blinkChanged = true;
        shown[2 * i] = cells[2 * i];
        shown[2 * i + 1] = a;
        drawCell(i);
      }
    }
    putDirty(blinkChanged);
    placeCursor();
    frame.style.background = cssPalette[border & 15] || '#000';
    const lines = text.split('\n');
    for (let r = 0; r < ROWS; r++) {
      const t = lines[r] || '';
      if (copyRows[r].textContent !== t) copyRows[r].textContent = t;
    }
    const now = performance.now();
    stats.frames++;
    if (!stats.firstFrameAt) stats.firstFrameAt = now;
    stats.lastFrameAt = now;
    if (!(titleNow in stats.shownAt)) stats.shownAt[titleNow] = now;
    if (pendingKeyAt) {
      stats.keyToDraw.push(now - pendingKeyAt);
      pendingKeyAt = 0;
    }
  }

  // A screen reader hears a screen once, when it is new and complete (the program waits for
  // a key on it); the clock's ticks and typing stay in the full copy, which it can read.
  function announceScreen() {
    announceDue = false;
    announce.textContent = copyRows.map((d) => d.textContent.trimEnd()).filter((t) => t.trim()).join('\n');
  }

  function wake() {
    if (!sleeping) return;
    const s = sleeping;
    sleeping = null;
    stats.waitingForKey = false;
    clearTimeout(s.timer);
    s.resolve();
  }

  async function load(names, dir) {
    const files = await Promise.all(names.map(async (name) => {
      try {
        const r = await fetch('data/' + encodeURIComponent(name) + version);
        return r.ok ? [name, new Uint8Array(await r.arrayBuffer())] : null;
      } catch (e) {
        return null;
      }
    }));
    try {
      font = await fontLoad;
    } catch (e) {
      ended(1, 'the font (font.bin) could not be loaded');
      throw e;
    }
    Module.FS.mkdirTree(dir);
    for (const f of files) if (f) Module.FS.writeFile(dir + '/' + f[0], f[1]);
  }

  function bell() {
    try {
      audio = audio || new AudioContext();
      const osc = audio.createOscillator();
      const gain = audio.createGain();
      osc.frequency.value = 800;
      gain.gain.value = 0.1;
      osc.connect(gain).connect(audio.destination);
      osc.start();
      osc.stop(audio.currentTime + 0.2);
    } catch (e) { /* no sound: the bell is a courtesy */ }
  }

  function ended(status, message) {
    if (announceDue) announceScreen();
    running = false;
    stats.ended = true;
    stats.status = status;
    if (message) document.getElementById('ended-text').textContent = 'The program stopped: ' + message;
    document.getElementById('ended').hidden = false;
  }

  window.Module = {
    tvPalette(rgb) {
      for (let i = 0; i < 16; i++) {
        const r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        palette[i] = (0xff000000 | (b << 16) | (g << 8) | r) >>> 0;
        cssPalette[i] = 'rgb(' + r + ',' + g + ',' + b + ')';
      }
    },
    tvPresent: present,
    tvWait(ms, forKey) {
      if (forKey && announceDue) announceScreen();
      stats.waitingForKey = forKey;
      if (stats.waits.length < 1000) stats.waits.push([performance.now(), ms, titleNow]);
      return new Promise((resolve) => {
        sleeping = { resolve, timer: ms >= 0 ? setTimeout(wake, ms) : 0 };
      });
    },
    tvTitle(name) {
      titleNow = name;
      announceDue = true;
      stats.title = name;
      document.title = name ? name + ' \u2014 TOLVANES' : 'TOLVANES';
    },
    tvBell: bell,
    tvEnded: ended,
    tvLoad: load,
    locateFile: (name, dir) => dir + name + version,
    onRuntimeInitialized() { ready = stats.ready = true; },
    onAbort(what) { ended(1, String(what)); },
    print(t) { console.log(t); },
    printErr(t) { console.error(t); },
  };

  // Every call into the module is a plain synchronous call with the strings put on its
  // heap: while the program sleeps in a wait, ccall would hand back a Promise, not the result.
  function call(fn, strings, numbers) {
    const ptrs = strings.map((s) => {
      const size = Module.lengthBytesUTF8(s) + 1;
      const p = Module._malloc(size);
      if (p) Module.stringToUTF8(s, p, size);
      return p;
    });
    try {
      return ptrs.includes(0) ? 0 : fn(...ptrs, ...numbers);  // no room: nothing typed
    } finally {
      for (const p of ptrs) if (p) Module._free(p);
    }
  }

  function send(fn, strings, numbers) {
    if (!ready || !running) return false;
    const taken = call(fn, strings, numbers) !== 0;
    if (taken) wake();
    return taken;
  }

  function sendText(text) {
    send(Module._tv_paste, [text], []);
  }

  // The key as the event has it: its names and its four modifier flags, unpacked.
  function keyArgs(key, code, e) {
    return [[key, code], [e.shiftKey ? 1 : 0, e.ctrlKey ? 1 : 0, e.altKey ? 1 : 0, e.metaKey ? 1 : 0]];
  }

  const noModifiers = { shiftKey: false, ctrlKey: false, altKey: false, metaKey: false };

  function sendKey(key, code, e) {
    return send(Module._tv_key, ...keyArgs(key, code, e));
  }

  document.addEventListener('keydown', (e) => {
    if (e.isComposing || !ready) return;
    // While no program runs (its data still loading, or ended), the keys it takes still
    // stay the page's, so F1 or Backspace never act on the browser instead.
    const taken = running ? sendKey(e.key, e.code, e) : call(Module._tv_would_take, ...keyArgs(e.key, e.code, e)) !== 0;
    if (taken) {
      e.preventDefault();
      if (running) pendingKeyAt = e.timeStamp;
    }
  });

  document.addEventListener('paste', (e) => {
    const text = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
    e.preventDefault();
    if (text) sendText(text);
  });

  // The on-screen keyboard types into the hidden field; what arrives there is typed.
  typing.addEventListener('input', () => {
    const text = typing.value;
    typing.value = '';
    if (text) sendText(text);
  });

  canvas.addEventListener('click', (e) => {
    const rect = canvas.getBoundingClientRect();
    const row = Math.floor(((e.clientY - rect.top) / rect.height) * ROWS) + 1;
    if (row >= 1 && row <= ROWS) send(Module._tv_choose, [], [row]);
    typing.focus({ preventScroll: true });
  });

  for (const b of document.querySelectorAll('#keys button')) {
    b.addEventListener('click', () => sendKey(b.dataset.key, '', noModifiers));
  }
  document.getElementById('restart').addEventListener('click', () => location.reload());

  document.addEventListener('visibilitychange', () => {
    // Timers slow down in a hidden tab: catch up (the clock) as soon as it shows.
    if (!document.hidden) wake();
  });
  // The screen's size is fitted by the script in index.html, before the first paint.
})();
