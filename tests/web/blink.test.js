// Blink is drawn by no running animation, lasts five seconds from a new screen or a key and
// costs nothing while nothing blinks; with reduced motion asked for, blinking characters
// stay shown and the cursor steady.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const t = require('./support');

// What screenshots show at a point over about a second: 'shown', 'hidden' or 'other ...'.
async function statesOverASecond(page, point, fg, bg) {
  const seen = new Set();
  for (let n = 0; n < 12; n++) {
    const [px] = await t.screenshotPixels(page, [point]);
    seen.add(px.join() === bg.join() ? 'hidden' : px.join() === fg.join() ? 'shown' : 'other ' + px.join());
    await new Promise((r) => setTimeout(r, 80));
  }
  return [...seen].sort();
}

async function cursorPoint(page) {
  const [index, cells] = await page.evaluate(() => [window.tolvanes.cursorIndex(), Array.from(window.tolvanes.cells)]);
  const attr = cells[2 * index + 1];
  return { point: [(index % 80) * 8 + 3, Math.floor(index / 80) * 16 + 15], fg: t.VGA[attr & 15], bg: t.VGA[(attr >> 4) & 7] };
}

test('blink runs as no animation, ends, and stops when nothing blinks', async () => {
  const server = await t.serve(t.site);
  const browser = await t.launch();
  try {
    const page = await t.openAtMenu(browser, server.url);
    assert.equal(await page.evaluate(() => document.getAnimations().length), 0, 'no animation runs');
    assert.equal(await page.evaluate(() => window.tolvanes.blinkTimerSet()), true, 'the cursor blinks');
    const c = await cursorPoint(page);
    assert.deepEqual(await t.blinkStates(page, c.point, c.fg, c.bg), ['hidden', 'shown']);
    // Five seconds on, the cursor stands shown; a key makes it blink again.
    await page.waitForFunction(() => !window.tolvanes.blinkTimerSet(), { polling: 100, timeout: 10000 });
    assert.deepEqual(await statesOverASecond(page, c.point, c.fg, c.bg), ['shown']);
    await page.keyboard.press('Home');
    assert.equal(await page.evaluate(() => window.tolvanes.blinkTimerSet()), true);

    // Page 2 of a passage: its prompt has turned steady, nothing blinks, no cursor shows.
    await page.keyboard.type('5');
    await page.keyboard.press('Enter');
    await t.waitForScreen(page, 'The Sower, page 1');
    await page.keyboard.press('Enter');
    await t.waitForScreen(page, 'The Sower, page 2');
    assert.equal(await page.evaluate(() => window.tolvanes.cursorIndex()), -1);
    assert.equal(await page.evaluate(() => window.tolvanes.blinkTimerSet()), false, 'no timer wakes for blink');
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
    server.close();
  }
});

// How often the blink canvas (the blinking characters) is shown or hidden over a window of
// about 0.7 s, three of the characters' blink periods.
async function blinkCanvasChanges(page) {
  return page.evaluate(() => new Promise((resolve) => {
    let n = 0;
    const seen = new MutationObserver((records) => { n += records.length; });
    seen.observe(document.getElementById('blink'), { attributes: true, attributeFilter: ['style'] });
    setTimeout(() => { seen.disconnect(); resolve(n); }, 700);
  }));
}

test('only a blink that can be seen is drawn, and a key shows the cursor at once', async () => {
  const server = await t.serve(t.site);
  const browser = await t.launch();
  try {
    const page = await t.open(browser, server.url);
    // The title's key hints blink in black on grey; menu page 1 keeps blinking blanks where
    // its blinking text was (its last two columns), which look the same on and off.
    const cases = [['Title', true], ['Menu page 1', false]];
    for (const [screen, seen] of cases) {
      await t.waitForScreen(page, screen);
      const blinking = (await t.cells(page)).filter((v, i) => i % 2 === 1 && (v & 128)).length;
      assert.ok(blinking > 0, `${screen}: cells blink`);
      const changes = await blinkCanvasChanges(page);
      assert.equal(changes > 0, seen, `${screen}: blinking characters shown and hidden ${changes} times`);
      if (screen === 'Title') await page.keyboard.press('Enter');
    }
    // Just after the cursor went out, a key brings it back at once: its blink starts again
    // from the key, so that it stands while one types.
    await page.waitForFunction(() => !window.tolvanes.cursorShown(), { polling: 10 });
    const afterKey = await page.evaluate(() => {
      document.getElementById('glass').dispatchEvent(new KeyboardEvent('keydown', { key: 'Home', code: 'Home', bubbles: true, cancelable: true }));
      return window.tolvanes.cursorShown();
    });
    assert.equal(afterKey, true);
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
    server.close();
  }
});

test('with reduced motion, blinking text stays shown and the cursor steady', async () => {
  const server = await t.serve(t.site);
  const browser = await t.launch({ reducedMotion: true });
  try {
    const page = await t.open(browser, server.url);
    assert.equal(await page.evaluate(() => matchMedia('(prefers-reduced-motion: reduce)').matches), true);
    await t.waitForScreen(page, 'Title');
    // The key hints blink on the title screen: row 23, "Press ENTER to BEGIN..." from column 56.
    const cells = await t.cells(page);
    const i = 22 * 80 + 55, attr = cells[2 * i + 1];
    assert.ok(attr & 128, 'the hint is a blinking cell');
    const font = t.fontGlyphs();
    let lit = null;  // a lit pixel of the P
    for (let y = 0; y < 16 && !lit; y++) for (let x = 0; x < 8 && !lit; x++) if (font[cells[2 * i] * 16 + y] & (0x80 >> x)) lit = [x, y];
    assert.ok(lit);
    assert.deepEqual(await statesOverASecond(page, [55 * 8 + lit[0], 22 * 16 + lit[1]], t.VGA[attr & 15], t.VGA[(attr >> 4) & 7]),
      ['shown']);

    await page.keyboard.press('Enter');
    await t.waitForScreen(page, 'Menu page 1');
    const c = await cursorPoint(page);
    assert.deepEqual(await statesOverASecond(page, c.point, c.fg, c.bg), ['shown']);
    assert.equal(await page.evaluate(() => window.tolvanes.blinkTimerSet()), false, 'no timer wakes for blink');
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
    server.close();
  }
});
