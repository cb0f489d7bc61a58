// A page whose server lacks a data file: the error screen, with its blinking prompt, then the menu.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const t = require('./support');

test('a site without ZU1.DAT shows the error screen, blinking, then the menu', async () => {
  const dir = t.siteWithout(['data/ZU1.DAT']);
  const server = await t.serve(dir);
  const browser = await t.launch();
  try {
    const page = await t.openAtMenu(browser, server.url);
    await page.keyboard.type('5');
    await page.keyboard.press('Enter');
    await t.waitForScreen(page, 'Error');
    assert.match(await t.textCopy(page), /An ERROR has OCCURRED --- Press ENTER for MENU\.\.\./);

    // The prompt blinks: the same pixel of its first letter (row 12, column 15) in the
    // foreground in one screenshot and in the background in another.
    const shown = await t.cells(page);
    const i = 11 * 80 + 14;
    assert.equal(String.fromCharCode(shown[2 * i]), 'A');
    assert.ok(shown[2 * i + 1] & 128, 'the prompt has the blink attribute');
    const font = t.fontGlyphs();
    let point = null;
    for (let y = 0; y < 16 && !point; y++) {
      for (let x = 0; x < 8 && !point; x++) if (font[65 * 16 + y] & (0x80 >> x)) point = [14 * 8 + x, 11 * 16 + y];
    }
    const attr = shown[2 * i + 1];
    assert.deepEqual(await t.blinkStates(page, point, t.VGA[attr & 15], t.VGA[(attr >> 4) & 7]), ['hidden', 'shown']);

    await page.keyboard.press('Enter');
    await t.waitForScreen(page, 'Menu page 1');
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(dir, { recursive: true });
  }
});
