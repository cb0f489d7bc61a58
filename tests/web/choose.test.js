// Choosing an entry without typing its number: a click on its menu row, or a paste.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const t = require('./support');

// Clicks a menu row (1-25) in the middle of its height, at column 20.
async function clickRow(page, row) {
  const box = await (await page.$('#screen')).boundingBox();
  await page.mouse.click(box.x + 20 * 8, box.y + (row - 0.5) * (box.height / 25));
}

async function paste(page, text) {
  await page.evaluate((s) => {
    const data = new DataTransfer();
    data.setData('text/plain', s);
    document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

// Firefox hands a paste event made by a script no text, so pastes are tried in chromium.
const pastes = t.firefox ? 'a paste event made by a script has no text in Firefox' : false;

// field: whether the field the on-screen keyboard types into has focus afterwards; a tap
// that opens an entry must not raise the keyboard over the reader.
const cases = [
  { how: 'a click on the row of entry 5', act: (p) => clickRow(p, 12), opens: 'The Sower, page 1', field: false },
  { how: 'a click on the second row of entry 1', act: (p) => clickRow(p, 7), opens: 'Lamp Under a Basket, page 1',
    field: false },
  { how: 'a paste of 5 and Enter', act: async (p) => { await paste(p, '5'); await p.keyboard.press('Enter'); },
    opens: 'The Sower, page 1', skip: pastes },
  { how: 'a paste of 7 with a line end', act: (p) => paste(p, '7\r\n'), opens: 'The Mustard Seed, page 1', skip: pastes },
  // Typing comes first: a click then adds nothing, so the typed 1 is what Enter reads.
  { how: 'a click after typing 1', act: async (p) => { await p.keyboard.type('1'); await clickRow(p, 12);
    await p.keyboard.press('Enter'); }, opens: 'Lamp Under a Basket, page 1' },
  // A click on the heading or the frame chooses nothing; Enter alone turns the page.
  { how: 'a click on the table heading', act: async (p) => { await clickRow(p, 4); await p.keyboard.press('Enter'); },
    opens: 'Menu page 2', field: true },
];

test('an entry is chosen by a click on its row or by a paste', async (ctx) => {
  const server = await t.serve(t.site);
  const browser = await t.launch();
  try {
    for (const c of cases) {
      await ctx.test(c.how, { skip: c.skip }, async () => {
        const page = await t.openAtMenu(browser, server.url);
        await c.act(page);
        await t.waitForScreen(page, c.opens);
        if (c.field !== undefined) {
          assert.equal(await page.evaluate(() => document.activeElement.id), c.field ? 'typing' : 'glass');
        }
        assert.deepEqual(page.errors, []);
        await page.close();
      });
    }
  } finally {
    await browser.close();
    server.close();
  }
});
