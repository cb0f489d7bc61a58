// What a screen reader hears: each new screen once, in a polite live region, and not what
// redraws it in place (typing, the clock); the full text copy stays there to read.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const t = require('./support');

async function announced(page) {
  return page.evaluate(() => document.getElementById('announce').textContent);
}

test('each new screen is announced once, typing is not', async () => {
  const server = await t.serve(t.site);
  const browser = await t.launch();
  try {
    const page = await t.open(browser, server.url);
    const region = await page.$eval('#announce', (e) => [e.getAttribute('aria-live'), e.getAttribute('aria-atomic')]);
    assert.deepEqual(region, ['polite', 'true']);
    assert.equal(await page.$eval('#copy', (e) => e.hasAttribute('aria-live')), false, 'the copy itself is not live');

    await t.waitForScreen(page, 'Title');
    assert.match(await announced(page), /TOLVANES OF JESUS/);
    await page.keyboard.press('Enter');
    await t.waitForScreen(page, 'Menu page 1');
    const menu = await announced(page);
    assert.match(menu, /TOLVANES of JESUS CHRIST +Page 1/);
    assert.match(menu, /Choose number to READ/);
    assert.doesNotMatch(menu, /\n\s*\n/, 'blank rows are left out');
    assert.ok(menu.split('\n').every((line) => line === line.trimEnd()), 'no trailing blanks');

    // A digit typed redraws the screen as a clock tick does, without a new screen: the copy
    // follows, the live region stays still.
    await page.evaluate(() => {
      window.announceChanges = 0;
      new MutationObserver(() => window.announceChanges++).observe(document.getElementById('announce'),
        { childList: true, characterData: true, subtree: true });
    });
    await page.keyboard.press('3');
    await page.waitForFunction(() => /Page 2 \.\.\. 3/.test(document.getElementById('copy').innerText), { polling: 20 });
    assert.equal(await page.evaluate(() => window.announceChanges), 0);
    assert.equal(await page.$$eval('#copy > div', (rows) => rows.length), 25, 'the copy keeps every row');

    await page.keyboard.press('Backspace');
    await page.keyboard.press('Enter');
    await t.waitForScreen(page, 'Menu page 2');
    assert.match(await announced(page), /TOLVANES of JESUS CHRIST +Page 2/);
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
    server.close();
  }
});
