// Keys with Ctrl and Alt do in the page what they do in the terminal edition, and the page
// keeps the browser from acting on exactly the keys the program takes, running or not.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const t = require('./support');

// Presses one key, with its modifiers held, as [modifiers..., key].
async function press(page, combo) {
  const mods = combo.slice(0, -1);
  for (const m of mods) await page.keyboard.down(m);
  await page.keyboard.press(combo[combo.length - 1]);
  for (const m of mods.reverse()) await page.keyboard.up(m);
}

// Each case: the keys pressed at menu page 1's answer line, and the bytes an xterm sends
// for them, which the terminal edition plays for the screen the page must show.
const combos = [
  { how: 'Ctrl+C breaks off, and the next key ends the program', keys: [['Control', 'c'], ['x']], xterm: ['03', '78'],
    ends: true },
  { how: 'Alt+C is no key at a menu', keys: [['Alt', 'c'], ['7']], xterm: ['1b63', '37'] },
  { how: 'Ctrl+E erases to the end of the line', keys: [['1'], ['2'], ['3'], ['4'], ['ArrowLeft'], ['ArrowLeft'],
    ['Control', 'e']], xterm: ['31', '32', '33', '34', '1b5b44', '1b5b44', '05'] },
  { how: 'Ctrl+Left goes back a word', keys: [['1'], ['2'], [' '], ['3'], ['4'], ['Control', 'ArrowLeft'], ['x']],
    xterm: ['31', '32', '20', '33', '34', '1b5b313b3544', '78'] },
  { how: 'Alt+Left is not Ctrl+Left', keys: [['1'], [' '], ['2'], ['Alt', 'ArrowLeft'], ['x']],
    xterm: ['31', '20', '32', '1b5b313b3344', '78'] },
];

test('Ctrl and Alt keys act as in the terminal edition', async (ctx) => {
  const server = await t.serve(t.site);
  const browser = await t.launch();
  try {
    for (const c of combos) {
      await ctx.test(c.how, async () => {
        const want = t.referenceScreens(c.xterm);
        assert.equal(want.name === 'Exit', Boolean(c.ends), 'the terminal edition ends the program');
        const page = await t.open(browser, server.url);
        await t.waitForScreen(page, 'Title');
        await page.keyboard.press('Enter');
        await t.waitForScreen(page, 'Menu page 1');
        for (const combo of c.keys) {
          await press(page, combo);
          // The next key only once the program waits for one again: Ctrl+C's message drops
          // whatever was typed before it shows.
          await page.waitForFunction(() => window.tolvanes.waitingForKey || window.tolvanes.ended, { polling: 20 });
        }
        const shown = await t.cells(page);
        assert.deepEqual(t.screenDiffs(shown, t.hexBytes(want.cells)).slice(0, 8), []);
        assert.equal(await page.evaluate(() => window.tolvanes.ended), Boolean(c.ends));
        if (c.ends) assert.equal(await page.evaluate(() => window.tolvanes.status), 0);
        assert.deepEqual(page.errors, []);
        await page.close();
      });
    }
  } finally {
    await browser.close();
    server.close();
  }
});

// Keys the program takes, whose browser action (help, focus, going back) must not happen,
// and keys it leaves to the browser: zoom, paste, reload, a lone modifier.
const taken = [['F1'], ['F10'], ['Enter'], ['Backspace'], ['Tab'], ['Shift', 'Tab'], ['Control', 'c']];
const left = [['Control'], ['Shift'], ['Control', 'v'], ['Meta', 'r'], ['Control', '='], ['Control', 'Shift', 'Equal']];

async function prevented(page, combos) {
  await page.evaluate(() => {
    window.keyLog = [];
    window.onkeydown = (e) => window.keyLog.push([e.key, e.defaultPrevented]);
  });
  const out = [];
  for (const combo of combos) {
    await page.evaluate(() => { window.keyLog = []; });
    await press(page, combo);
    const log = await page.evaluate(() => window.keyLog);
    // The last keydown is the combination's own key; modifiers pressed before it are logged too.
    out.push([combo.join('+'), log[log.length - 1][1]]);
  }
  return out;
}

function expected(combos, value) {
  return combos.map((c) => [c.join('+'), value]);
}

const states = [
  {
    name: 'while the program runs',
    to: async (page) => {
      await t.waitForScreen(page, 'Title');
      await page.keyboard.press('Enter');
      await t.waitForScreen(page, 'Menu page 1');
    },
    // Ctrl+C would end the program: it is checked with the others below.
    taken: taken.filter((c) => c.join() !== 'Control,c'),
  },
  {
    name: 'while its data files still load',
    hold: true,
    to: (page) => page.waitForFunction(() => window.tolvanes.ready, { polling: 20 }),
    taken,
  },
  {
    name: 'after it ended',
    to: async (page) => {
      await t.waitForScreen(page, 'Title');
      await page.keyboard.press('F2');
      await page.waitForFunction(() => window.tolvanes.ended, { polling: 20 });
    },
    taken,
  },
];

test('the browser keeps exactly the keys the program does not take', async (ctx) => {
  const browser = await t.launch();
  try {
    for (const s of states) {
      await ctx.test(s.name, async () => {
        const server = await t.serve(t.site, { holdData: Boolean(s.hold) });
        try {
          const page = await t.open(browser, server.url);
          await s.to(page);
          assert.deepEqual(await prevented(page, s.taken), expected(s.taken, true));
          assert.deepEqual(await prevented(page, left), expected(left, false));
          if (s.hold) {
            assert.equal(await page.evaluate(() => window.tolvanes.frames), 0, 'the program had not started yet');
            server.release();
            await t.waitForScreen(page, 'Title');
          }
          assert.deepEqual(page.errors, []);
          await page.close();
        } finally {
          server.close();
        }
      });
    }
  } finally {
    await browser.close();
  }
});
