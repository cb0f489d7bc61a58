// The bell reaches the page as an event, not as a byte: once for a key the answer line
// has no room for, and not for the keys and screens that follow.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const t = require('./support');

test('a refused key rings the page\'s bell once', async () => {
  const server = await t.serve(t.site);
  const browser = await t.launch();
  try {
    const page = await t.open(browser, server.url);
    await t.waitForScreen(page, 'Title');
    // The page makes its sound through the audio context it opens at the first bell: one
    // that counts the sounds stands in for it.
    await page.evaluate(() => {
      window.bells = 0;
      window.AudioContext = class {
        constructor() { this.currentTime = 0; this.destination = {}; }
        createOscillator() { return { frequency: {}, connect: (n) => n, start: () => { window.bells += 1; }, stop() {} }; }
        createGain() { return { gain: {}, connect: (n) => n }; }
      };
    });
    await page.keyboard.press('Enter');
    await t.waitForScreen(page, 'Menu page 1');
    assert.equal(await page.evaluate(() => window.bells), 0);
    // A key the answer line has no room for rings; keys that only ring (ArrowUp, say) are
    // left to the browser.
    await page.keyboard.type('1'.repeat(256));
    await page.waitForFunction(() => window.bells > 0, { polling: 20 });
    await page.keyboard.press('Escape');  // erases the answer line
    await page.keyboard.type('7');
    await page.keyboard.press('Enter');
    await t.waitForScreen(page, 'The Mustard Seed, page 1');
    assert.equal(await page.evaluate(() => window.bells), 1);
    assert.deepEqual(page.errors, []);
    await page.close();
  } finally {
    await browser.close();
    server.close();
  }
});
