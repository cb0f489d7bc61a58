// What a screen reader hears: each new screen once, in a polite live region, without the
// clock, the title's picture or a spent searching notice, and not what redraws it in place
// (typing, the clock); the full text copy stays there to read. The ending is told too.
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
    const title = await announced(page);
    assert.match(title, /TOLVANES OF JESUS/);
    assert.match(title, /KING JAMES VERSION/);
    assert.doesNotMatch(title, /[»«]|O R I/, 'the banner\'s picture is not read out');
    await page.keyboard.press('Enter');
    await t.waitForScreen(page, 'Menu page 1');
    const menu = await announced(page);
    assert.match(menu, /TOLVANES of JESUS CHRIST +Page 1/);
    assert.match(menu, /Choose number to READ/);
    assert.doesNotMatch(menu, /\d\d-\d\d-\d{4}|\d:\d\d [AP]M/, 'no date, no time');
    assert.match(await t.textCopy(page), /\d\d-\d\d-\d{4}/, 'the copy keeps the clock');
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

    // A passage's first page: what is left of the searching notice beside a short first line
    // is no news.
    await page.keyboard.press('F1');  // not armed here: the browser's, changes nothing
    await page.keyboard.type('20');
    await page.keyboard.press('Enter');
    await t.waitForScreen(page, 'The Talents, page 1');
    const passage = await announced(page);
    assert.doesNotMatch(passage, /SEARCHING/);
    assert.match(await t.textCopy(page), /SEARCHING/, 'the copy shows it as the screen does');

    // The end: the exit screen and that the program has ended, together.
    await page.keyboard.press('F1');
    await t.waitForScreen(page, 'Menu page 2');
    await page.keyboard.press('Enter');
    await t.waitForScreen(page, 'Menu page 3');
    await page.keyboard.press('Enter');
    await t.waitForScreen(page, 'Title');
    await page.keyboard.press('F2');
    await page.waitForFunction(() => window.tolvanes.ended, { polling: 20 });
    const last = await announced(page);
    assert.match(last, /RETURNING to DOS/);
    assert.match(last, /The program has ended\.$/);
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
    server.close();
  }
});
