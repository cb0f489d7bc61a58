// On-screen keyboards: one that composes words types what it commits, once; its Enter and
// Backspace, which come as edits of the field rather than as keys, act as those keys.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const t = require('./support');

async function answerLine(page) {
  return (await t.textCopy(page)).trimEnd().split('\n').pop();
}

async function clickRow(page, row) {
  const box = await (await page.$('#screen')).boundingBox();
  await page.mouse.click(box.x + 20 * 8, box.y + (row - 0.5) * (box.height / 25));
}

// A composition of 1, then 15, committed as 15. Chromium composes through its own input
// method interface; Firefox's is not reachable from a test, so there the events it sends
// are dispatched in its order (the field's input events, compositionend, one more input).
async function compose15(page) {
  if (!t.firefox) {
    const cdp = await page.createCDPSession();
    await cdp.send('Input.imeSetComposition', { text: '1', selectionStart: 1, selectionEnd: 1 });
    await cdp.send('Input.imeSetComposition', { text: '15', selectionStart: 2, selectionEnd: 2 });
    await cdp.send('Input.insertText', { text: '15' });
    return;
  }
  await page.$eval('#typing', (field) => {
    const input = (data) => field.dispatchEvent(new InputEvent('input', { inputType: 'insertCompositionText', data,
      isComposing: true, bubbles: true }));
    field.dispatchEvent(new CompositionEvent('compositionstart', { data: '', bubbles: true }));
    field.value = '1';
    input('1');
    field.value = '15';
    input('15');
    field.dispatchEvent(new CompositionEvent('compositionend', { data: '15', bubbles: true }));
    field.dispatchEvent(new InputEvent('input', { inputType: 'insertCompositionText', data: '15', bubbles: true }));
  });
}

// An edit of the field as an on-screen keyboard sends it.
async function edit(page, inputType, data = null) {
  await page.$eval('#typing', (field, type, d) => {
    field.dispatchEvent(new InputEvent('beforeinput', { inputType: type, data: d, cancelable: true, bubbles: true }));
  }, inputType, data);
}

test('a composing on-screen keyboard types what it commits once, and its Enter reads it', async () => {
  const server = await t.serve(t.site);
  const browser = await t.launch();
  try {
    const page = await t.openAtMenu(browser, server.url);
    await clickRow(page, 25);  // the answer line: no entry, so the keyboard comes up
    assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');

    await compose15(page);
    await page.waitForFunction(() => /\.\.\. 15$/.test(document.getElementById('copy').innerText.trimEnd()), { polling: 20 });
    assert.match(await answerLine(page), /Page 2 \.\.\. 15$/);
    await edit(page, 'deleteContentBackward');
    await page.waitForFunction(() => /\.\.\. 1$/.test(document.getElementById('copy').innerText.trimEnd()), { polling: 20 });
    await edit(page, 'insertText', '5');
    await page.waitForFunction(() => /\.\.\. 15$/.test(document.getElementById('copy').innerText.trimEnd()), { polling: 20 });
    await edit(page, 'insertLineBreak');
    await t.waitForScreen(page, 'The Two Sons, page 1');
    assert.equal(await page.$eval('#typing', (f) => f.value), '', 'nothing is left in the field');
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
    server.close();
  }
});
