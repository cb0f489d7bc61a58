// The page around the program: draws the cells the module hands over with the VGA font,
// blinks, forwards keys, pastes and clicks, and resolves the program's waits. Every rule
// of the program (screens, which keys mean something when, what is read out) lives in
// the module.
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
  // The screen as a control: while it has focus, keys go to the program.
  const glass = document.getElementById('glass');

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
  let blinkingCells = 0;

  function dirtyNone() { return { x0: W, y0: H, x1: 0, y1: 0 }; }
  let dirty = dirtyNone(), blinkDirty = dirtyNone();

  // A cell on the screen canvas; a blinking one shows its background there, and its glyph
  // on the blink canvas above, which the compositor shows and hides. The cursor is drawn
  // into its cell, in the colour of the cell's foreground: scan lines 14-15 (underline) or
  // 8-15 (the insert-mode half block). Drawn so, the cursor costs a key's frame nothing but
  // the canvas it is put on anyway: as an element of its own it cost each key a style
  // recalculation, and its moves a layout.
  function drawCell(i) {
    const ch = shown[2 * i], attr = shown[2 * i + 1];
    const fg = palette[attr & 15];
    const bg = palette[(attr >> 4) & 7];
    const blinks = (attr & 128) !== 0;
    const x = (i % COLS) * CW, y = Math.floor(i / COLS) * CH;
    let p = y * W + x;
    let blinkDiffers = false;
    for (let row = 0; row < CH; row++, p += W) {
      const bits = font ? font[ch * CH + row] : 0;
      for (let col = 0; col < CW; col++) {
        const on = (bits & (0x80 >> col)) !== 0;
        pixels[p + col] = on && !blinks ? fg : bg;
        const b = on && blinks ? fg : 0;
        if (blinkPixels[p + col] !== b) {
          blinkPixels[p + col] = b;
          blinkDiffers = true;
        }
      }
    }
    if (i === cursor.index && cursorShown) {
      for (let row = cursor.shape === 2 ? 8 : 14, q = (y + row) * W + x; row < CH; row++, q += W) pixels.fill(fg, q, q + CW);
    }
    grow(dirty, x, y);
    // The blink canvas is put only where its pixels changed: a blinking blank typed over
    // leaves it as it was, and a second canvas to update would cost the frame.
    if (blinkDiffers) grow(blinkDirty, x, y);
  }
  function grow(d, x, y) {
    if (x < d.x0) d.x0 = x;
    if (y < d.y0) d.y0 = y;
    if (x + CW > d.x1) d.x1 = x + CW;
    if (y + CH > d.y1) d.y1 = y + CH;
  }

  // Whether a cell's blink can be seen: a blinking blank, or a glyph in its background's
  // colour, looks the same on and off, and is not worth a frame.
  function blinkSeen(i) {
    const ch = shown[2 * i], attr = shown[2 * i + 1];
    if (!(attr & 128) || !font || palette[attr & 15] === palette[(attr >> 4) & 7]) return false;
    for (let row = 0; row < CH; row++) if (font[ch * CH + row]) return true;
    return false;
  }

  function put(c, img, d) {
    if (d.x1 > d.x0) c.putImageData(img, 0, 0, d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0);
  }
  function putDirty() {
    put(ctx, image, dirty);
    put(blinkCtx, blinkImage, blinkDirty);
    dirty = dirtyNone();
    blinkDirty = dirtyNone();
  }

  let frameBackground = '';
  function present(cells, row, col, shape, border, text) {
    const was = cursor;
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
    if (was.index !== cursor.index || was.shape !== cursor.shape) {
      if (was.index >= 0) drawCell(was.index);
      if (cursor.index >= 0) drawCell(cursor.index);
    }
    putDirty();
    if (blinkChanged) {
      blinkingCells = 0;
      for (let i = 0; i < COLS * ROWS; i++) if (blinkSeen(i)) blinkingCells++;
    }
    blink();
    const edge = cssPalette[border & 15] || '#000';
    if (edge !== frameBackground) frame.style.background = frameBackground = edge;
    const lines = text.split('\n');
    for (let r = 0; r < ROWS; r++) {
      const t = lines[r] || '';
      // The row's one text node is changed in place: a new node would be styled anew.
      const node = copyRows[r].firstChild;
      if (!node) copyRows[r].textContent = t;
      else if (node.data !== t) node.data = t;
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

  // Blink at the VGA rate, drawn only when it changes what is seen: characters on and off
  // every 16 frames of a 70 Hz display, the cursor every 8; nothing runs in between, and
  // nothing at all while nothing blinks. It blinks for five seconds from a new screen or a
  // key, then stands shown until the next, so that nothing blinks without end. The cursor's
  // blink starts again, shown, at each key: while one types it stands, and no frame is drawn
  // for it between the keys. With reduced motion asked for, blinking characters stay shown
  // and the cursor steady.
  const CURSOR_MS = 8000 / 70, CHARS_MS = 16000 / 70, BLINK_FOR_MS = 5000;
  const calm = window.matchMedia ? window.matchMedia('(prefers-reduced-motion: reduce)') : null;
  let blinkTimer = 0;
  let blinkUntil = 0;
  let cursorFrom = 0;
  let charsShown = true, cursorShown = true;
  function blinkAgain() {
    cursorFrom = performance.now();
    blinkUntil = cursorFrom + BLINK_FOR_MS;
    blink();
  }
  function blink() {
    clearTimeout(blinkTimer);
    blinkTimer = 0;
    const now = performance.now();
    const still = Boolean(calm && calm.matches) || now >= blinkUntil;
    const charsPhase = Math.floor(now / CHARS_MS), cursorPhase = Math.floor((now - cursorFrom) / CURSOR_MS);
    const chars = still || !blinkingCells || charsPhase % 2 === 0;
    const cur = still || cursorPhase % 2 === 0;
    if (chars !== charsShown) blinkCanvas.style.opacity = (charsShown = chars) ? '' : '0';
    if (cur !== cursorShown) {
      cursorShown = cur;
      if (cursor.index >= 0) {
        drawCell(cursor.index);
        putDirty();
      }
    }
    if (still || document.hidden) return;
    let next = Infinity;
    if (cursor.index >= 0) next = cursorFrom + (cursorPhase + 1) * CURSOR_MS;
    if (blinkingCells) next = Math.min(next, (charsPhase + 1) * CHARS_MS);
    if (next === Infinity) return;
    next = Math.min(next, blinkUntil);
    blinkTimer = setTimeout(blink, next - now + 1);
  }
  if (calm) calm.addEventListener('change', blink);
  stats.blinkTimerSet = () => blinkTimer !== 0;
  stats.cursorShown = () => cursorShown;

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

  // The program has ended: its last screen and the ending are told together.
  function ended(status, message, spoken) {
    running = false;
    stats.ended = true;
    stats.status = status;
    const text = document.getElementById('ended-text');
    if (message) text.textContent = 'The program stopped: ' + message;
    document.getElementById('ended').hidden = false;
    announce.textContent = (spoken ? spoken + '\n' : '') + text.textContent;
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
    // A screen reader hears each screen once, when it is new and complete (the program
    // waits for a key on it); the clock and typing stay in the full copy, which it can read.
    tvAnnounce(text) { announce.textContent = text; },
    tvTitle(name) {
      titleNow = name;
      stats.title = name;
      blinkAgain();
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
    if (taken) {
      blinkAgain();
      wake();
    }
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

  // Keys go to the program while the screen (or the field the on-screen keyboard types
  // into) has focus, or nothing has; on a button or a link they are that control's. The
  // program takes only what means something on the screen shown: every other key, Tab
  // among them, stays the browser's, and so does every key while no program runs.
  function forProgram(target) {
    return target === glass || target === typing || target === document.body || target === document.documentElement;
  }

  document.addEventListener('keydown', (e) => {
    if (e.isComposing || e.keyCode === 229 || !forProgram(e.target)) return;
    if (sendKey(e.key, e.code, e)) {
      e.preventDefault();
      pendingKeyAt = e.timeStamp;
    }
  });

  document.addEventListener('paste', (e) => {
    const text = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
    e.preventDefault();
    if (text) sendText(text);
  });

  // The on-screen keyboard types into the hidden field. A keyboard that composes words
  // shows them in the field while they are composed: only what it commits at the end is
  // typed, once. Its Enter and Backspace come as edits of the field, not always as keys.
  let composing = false;
  typing.addEventListener('compositionstart', () => { composing = true; });
  typing.addEventListener('compositionend', (e) => {
    composing = false;
    typing.value = '';
    if (e.data) sendText(e.data);
  });
  typing.addEventListener('beforeinput', (e) => {
    if (composing || e.isComposing) return;
    if (e.inputType === 'insertText') {
      e.preventDefault();
      if (e.data) sendText(e.data);
    } else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') {
      e.preventDefault();
      sendKey('Enter', 'Enter', noModifiers);
    } else if (e.inputType === 'deleteContentBackward') {
      e.preventDefault();
      sendKey('Backspace', 'Backspace', noModifiers);
    }
  });
  // Whatever else reached the field (a browser without beforeinput) is typed as it stands.
  typing.addEventListener('input', (e) => {
    if (composing || e.isComposing) return;
    const text = typing.value;
    typing.value = '';
    if (text) sendText(text);
  });

  // The screen control last focused (the screen, or the field for an on-screen keyboard).
  let screenFocus = glass;
  glass.addEventListener('focus', () => { screenFocus = glass; });
  typing.addEventListener('focus', () => { screenFocus = typing; });
  glass.focus({ preventScroll: true });

  // A tap on a menu row reads it: the reader comes, and no on-screen keyboard over it. A
  // tap anywhere else on the screen brings up the on-screen keyboard.
  canvas.addEventListener('click', (e) => {
    const rect = canvas.getBoundingClientRect();
    const row = Math.floor(((e.clientY - rect.top) / rect.height) * ROWS) + 1;
    const chose = row >= 1 && row <= ROWS && send(Module._tv_choose, [], [row]);
    (chose ? glass : typing).focus({ preventScroll: true });
  });

  // A button pressed with the pointer hands the focus back to the screen, so typing goes on
  // there; pressed from the keyboard (Enter, Space) it keeps the focus.
  for (const b of document.querySelectorAll('#keys button')) {
    b.addEventListener('click', (e) => {
      sendKey(b.dataset.key, '', noModifiers);
      if (e.detail > 0) screenFocus.focus({ preventScroll: true });
    });
  }
  document.getElementById('restart').addEventListener('click', () => location.reload());

  document.addEventListener('visibilitychange', () => {
    // Timers slow down in a hidden tab: catch up (the clock) as soon as it shows. A hidden
    // tab draws no blink.
    if (!document.hidden) wake();
    blink();
  });
  // The screen's size is fitted by the script in index.html, before the first paint.
})();
