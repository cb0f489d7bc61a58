// The page around the program: draws the cells the module hands over with the VGA font,
// blinks, forwards keys, pastes and clicks, and resolves the program's waits. Every rule
// of the program (screens, keys, traps, text) lives in the module.
'use strict';

(function () {
  const COLS = 80, ROWS = 25, CW = 8, CH = 16, W = COLS * CW, H = ROWS * CH;
  const FRAME_MS = 1000 / 70;       // the VGA text mode's refresh
  const BLINK_MS = 16 * FRAME_MS;   // blinking characters: on and off every 16 frames
  const CURSOR_MS = 8 * FRAME_MS;   // the cursor twice as fast

  const canvas = document.getElementById('screen');
  const ctx = canvas.getContext('2d', { alpha: false });
  const image = ctx.createImageData(W, H);
  const pixels = new Uint32Array(image.data.buffer);
  const copy = document.getElementById('copy');
  const typing = document.getElementById('typing');
  const frame = document.getElementById('frame');

  const copyRows = [];
  for (let r = 0; r < ROWS; r++) {
    const div = document.createElement('div');
    copy.appendChild(div);
    copyRows.push(div);
  }

  const fontLoad = fetch('font.bin').then((r) => {
    if (!r.ok) throw new Error('font.bin: ' + r.status);
    return r.arrayBuffer();
  }).then((b) => new Uint8Array(b));

  let font = null;
  const palette = new Uint32Array(16);
  const cssPalette = [];
  const shown = new Uint8Array(COLS * ROWS * 2);
  let cursor = { index: -1, shape: 0 };
  let blinking = [];           // indices of cells with the blink bit
  let phase = { blink: true, cursor: true };
  let tick = 0;
  let sleeping = null;
  let ready = false;
  let running = true;
  let audio = null;

  // What tests and the figures read.
  const stats = {
    frames: 0, waitingForKey: false, waits: [], firstFrameAt: 0, lastFrameAt: 0, shownAt: {}, title: '', ended: false, status: 0,
    keyToDraw: [], cells: shown, cursorIndex: () => cursor.index, cursorShape: () => cursor.shape,
  };
  window.tolvanes = stats;
  let pendingKeyAt = 0;
  let titleNow = '';

  function dirtyNone() { return { x0: W, y0: H, x1: 0, y1: 0 }; }
  let dirty = dirtyNone();

  function drawCell(i) {
    const ch = shown[2 * i], attr = shown[2 * i + 1];
    let fg = palette[attr & 15];
    const bg = palette[(attr >> 4) & 7];
    if ((attr & 128) && !phase.blink) fg = bg;
    const x = (i % COLS) * CW, y = Math.floor(i / COLS) * CH;
    let under = -1;
    if (i === cursor.index && phase.cursor) under = cursor.shape === 2 ? 8 : cursor.shape === 1 ? 14 : -1;
    const cursorColour = palette[attr & 15];
    let p = y * W + x;
    for (let row = 0; row < CH; row++, p += W) {
      const bits = font ? font[ch * CH + row] : 0;
      if (under >= 0 && row >= under) {
        for (let col = 0; col < CW; col++) pixels[p + col] = cursorColour;
        continue;
      }
      for (let col = 0; col < CW; col++) pixels[p + col] = (bits & (0x80 >> col)) ? fg : bg;
    }
    if (x < dirty.x0) dirty.x0 = x;
    if (y < dirty.y0) dirty.y0 = y;
    if (x + CW > dirty.x1) dirty.x1 = x + CW;
    if (y + CH > dirty.y1) dirty.y1 = y + CH;
  }

  function putDirty() {
    if (dirty.x1 > dirty.x0) {
      ctx.putImageData(image, 0, 0, dirty.x0, dirty.y0, dirty.x1 - dirty.x0, dirty.y1 - dirty.y0);
    }
    dirty = dirtyNone();
  }

  function phases(now) {
    return {
      blink: Math.floor(now / BLINK_MS) % 2 === 0,
      cursor: Math.floor(now / CURSOR_MS) % 2 === 0,
    };
  }

  // Wakes only when something blinks, at the next change of phase; nothing runs otherwise.
  function scheduleBlink() {
    clearTimeout(tick);
    tick = 0;
    if (document.hidden) return;
    const period = cursor.shape ? CURSOR_MS : blinking.length ? BLINK_MS : 0;
    if (!period) return;
    const now = performance.now();
    tick = setTimeout(onBlink, period - (now % period) + 1);
  }

  function onBlink() {
    const next = phases(performance.now());
    if (next.blink !== phase.blink) {
      phase.blink = next.blink;
      for (const i of blinking) drawCell(i);
    }
    if (next.cursor !== phase.cursor) {
      phase.cursor = next.cursor;
      if (cursor.index >= 0) drawCell(cursor.index);
    }
    putDirty();
    scheduleBlink();
  }

  function present(cells, row, col, shape, border, text) {
    phase = phases(performance.now());
    const oldCursor = cursor.index;
    cursor = { index: shape ? (row - 1) * COLS + (col - 1) : -1, shape };
    blinking = [];
    for (let i = 0; i < COLS * ROWS; i++) {
      const a = cells[2 * i + 1];
      if (a & 128) blinking.push(i);
      if (cells[2 * i] !== shown[2 * i] || a !== shown[2 * i + 1] || i === cursor.index || i === oldCursor) {
        shown[2 * i] = cells[2 * i];
        shown[2 * i + 1] = a;
        drawCell(i);
      }
    }
    putDirty();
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
    scheduleBlink();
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
        const r = await fetch('data/' + encodeURIComponent(name));
        return r.ok ? [name, new Uint8Array(await r.arrayBuffer())] : null;
      } catch (e) {
        return null;
      }
    }));
    font = await fontLoad;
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
      stats.waitingForKey = forKey;
      if (stats.waits.length < 1000) stats.waits.push([performance.now(), ms, titleNow]);
      return new Promise((resolve) => {
        sleeping = { resolve, timer: ms >= 0 ? setTimeout(wake, ms) : 0 };
      });
    },
    tvTitle(name) {
      titleNow = name;
      stats.title = name;
      document.title = name ? name + ' \u2014 TOLVANES' : 'TOLVANES';
    },
    tvBell: bell,
    tvEnded: ended,
    tvLoad: load,
    onRuntimeInitialized() { ready = true; },
    print(t) { console.log(t); },
    printErr(t) { console.error(t); },
  };

  function send(fn, types, args) {
    if (!ready || !running) return false;
    const taken = Module.ccall(fn, 'number', types, args) !== 0;
    if (taken) wake();
    return taken;
  }

  function sendKey(key, code, mods) {
    return send('tv_key', ['string', 'string', 'number'], [key, code, mods]);
  }

  document.addEventListener('keydown', (e) => {
    if (e.isComposing) return;
    const mods = (e.shiftKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.ctrlKey ? 4 : 0) | (e.metaKey ? 8 : 0);
    if (sendKey(e.key, e.code, mods)) {
      e.preventDefault();
      pendingKeyAt = e.timeStamp;
    }
  });

  document.addEventListener('paste', (e) => {
    const text = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
    e.preventDefault();
    if (text) send('tv_paste', ['string'], [text]);
  });

  // The on-screen keyboard types into the hidden field; what arrives there is typed.
  typing.addEventListener('input', () => {
    const text = typing.value;
    typing.value = '';
    if (text) send('tv_paste', ['string'], [text]);
  });

  canvas.addEventListener('click', (e) => {
    const rect = canvas.getBoundingClientRect();
    const row = Math.floor(((e.clientY - rect.top) / rect.height) * ROWS) + 1;
    if (row >= 1 && row <= ROWS) send('tv_choose', ['number'], [row]);
    typing.focus({ preventScroll: true });
  });

  for (const b of document.querySelectorAll('#keys button')) {
    b.addEventListener('click', () => sendKey(b.dataset.key, '', 0));
  }
  document.getElementById('restart').addEventListener('click', () => location.reload());

  document.addEventListener('visibilitychange', () => {
    // Timers slow down in a hidden tab: catch up (the clock) as soon as it shows.
    if (!document.hidden) {
      wake();
      onBlink();
    }
  });

  // The largest whole-number scale of the 640 x 400 pixels that fits the window.
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const room = Math.min((window.innerWidth - 40) * dpr / W, (window.innerHeight - 100) * dpr / H);
    const scale = Math.max(1, Math.floor(room));
    canvas.style.width = (W * scale) / dpr + 'px';
    canvas.style.height = (H * scale) / dpr + 'px';
  }
  window.addEventListener('resize', fit);
  fit();
})();
