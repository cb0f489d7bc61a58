// A session through every screen in the page, checked cell by cell against the terminal
// edition playing the same keys, with pixels of a screenshot and the browser's own keys.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const t = require('./support');

function sameScreen(shown, want, name) {
  const diffs = t.screenDiffs(shown, want);
  assert.deepEqual(diffs.slice(0, 8), [], `${name}: ${diffs.length} cells differ`);
}

const VGA = t.VGA;

// The keys typed at each screen of the reference session, in order.
const keys = [['F10'], ['Enter'], ['5', 'Enter'], ['F1'], ['Enter'], ['Enter'], ['Enter'], ['F2']];

test('a session through every screen shows what the terminal edition shows', async () => {
  const reference = t.referenceScreens();
  assert.equal(reference.length, keys.length + 1);
  const server = await t.serve(t.site);
  const browser = await t.launch();
  try {
    const page = await t.open(browser, server.url);
    await page.evaluate(() => {
      window.keyLog = [];
      window.addEventListener('keydown', (e) => window.keyLog.push([e.key, e.defaultPrevented]));
    });
    let menuChecked = false;
    let loadedFiles = null;
    for (let k = 0; k < reference.length; k++) {
      const ref = reference[k];
      await t.waitForScreen(page, ref.name);
      sameScreen(await t.cells(page), t.hexBytes(ref.cells), ref.name);
      if (!loadedFiles) loadedFiles = [...page.requests];
      if (ref.name !== 'Exit') {
        const cursor = await page.evaluate(() => [window.tolvanes.cursorIndex(), window.tolvanes.cursorShape()]);
        assert.deepEqual(cursor, [ref.shape ? (ref.row - 1) * 80 + ref.col - 1 : -1, ref.shape], `${ref.name}: cursor`);
        assert.equal(await page.title(), `${ref.name} \u2014 TOLVANES`);
      }

      if (ref.name === 'Menu page 1' && !menuChecked) {
        menuChecked = true;
        // The frame's corner (row 3, column 1) pixel by pixel from the font, and a blank's blue.
        const font = t.fontGlyphs();
        const shown = await t.cells(page);
        const ch = shown[2 * 80 * 2], attr = shown[2 * 80 * 2 + 1];
        assert.equal(ch, 201);
        const points = [];
        const want = [];
        for (let y = 0; y < 16; y++) {
          for (let x = 0; x < 8; x++) {
            points.push([x, 2 * 16 + y]);
            want.push((font[ch * 16 + y] & (0x80 >> x)) ? VGA[attr & 15] : VGA[(attr >> 4) & 7]);
          }
        }
        points.push([4, 16 + 8]);  // row 2, a blank on the page's blue
        want.push(VGA[1]);
        assert.deepEqual(await t.screenshotPixels(page, points), want);
        // The answer line's cursor: an underline on the cell's two lowest scan lines, blinking,
        // in the colour the cell's text has; the line above it stays the background.
        const c = (ref.row - 1) * 80 + ref.col - 1, cattr = shown[2 * c + 1];
        const x = (ref.col - 1) * 8 + 3, y = (ref.row - 1) * 16;
        assert.deepEqual(await t.blinkStates(page, [x, y + 15], VGA[cattr & 15], VGA[(cattr >> 4) & 7]), ['hidden', 'shown']);
        assert.deepEqual(await t.screenshotPixels(page, [[x, y + 13]]), [VGA[(cattr >> 4) & 7]]);
      }
      if (ref.name === 'Menu page 2') {
        // Insert mode shows the lower half block (scan lines 8-15); Insert again, the underline.
        await page.keyboard.press('Insert');
        await page.waitForFunction(() => window.tolvanes.cursorShape() === 2);
        const shown = await t.cells(page);
        const cattr = shown[2 * ((ref.row - 1) * 80 + ref.col - 1) + 1];
        const x = (ref.col - 1) * 8 + 3, y = (ref.row - 1) * 16;
        assert.deepEqual(await t.blinkStates(page, [x, y + 9], VGA[cattr & 15], VGA[(cattr >> 4) & 7]), ['hidden', 'shown']);
        await page.keyboard.press('Insert');
        await page.waitForFunction(() => window.tolvanes.cursorShape() === 1);
      }
      if (ref.name === 'The Sower, page 1') {
        const text = await t.textCopy(page);
        assert.match(text, /3 And he spake many things unto them in parables, saying, Behold, a sower/);
        assert.match(text, /went forth to sow;/);
      }
      if (k < keys.length) for (const key of keys[k]) await page.keyboard.press(key);
    }

    assert.deepEqual(page.requests, loadedFiles, 'nothing is fetched after the page has loaded');
    assert.ok(loadedFiles.every((u) => u.startsWith(server.url)), 'everything comes from the page\'s own server');
    assert.equal(await page.evaluate(() => window.tolvanes.status), 0);
    assert.equal(await page.$eval('#ended', (e) => e.hidden), false, 'the page offers a new start');
    const log = await page.evaluate(() => window.keyLog);
    for (const name of ['F1', 'F10', 'F2', 'Enter']) {
      const seen = log.filter(([key]) => key === name);
      assert.ok(seen.length > 0, `${name} was pressed`);
      assert.ok(seen.every(([, prevented]) => prevented), `the browser's own action for ${name} was stopped`);
    }
    assert.deepEqual(page.errors, []);

    await page.click('#restart');
    await t.waitForScreen(page, 'Title');
  } finally {
    await browser.close();
    server.close();
  }
});
