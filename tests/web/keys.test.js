// Keys with Ctrl and Alt do in the page what they do in the terminal edition, Esc needs no
// wait, and the page takes exactly the keys the program acts on, on the screen shown:
// every other key and every browser shortcut stays the browser's.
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
  { how: 'Alt+C means nothing at a menu', keys: [['Alt', 'c'], ['7']], xterm: ['1b63', '37'] },
  { how: 'Ctrl+End erases to the end of the line', keys: [['1'], ['2'], ['3'], ['4'], ['ArrowLeft'], ['ArrowLeft'],
    ['Control', 'End']], xterm: ['31', '32', '33', '34', '1b5b44', '1b5b44', '1b5b313b3546'] },
  // Pressed at once, as a person does: Esc is a whole key, not the start of a sequence. A
  // terminal's bytes would run together into Alt+3 here, so the answer line is what counts.
  { how: 'Esc and at once a digit: Esc erases, the digit is typed', keys: [['1'], ['2'], ['Escape'], ['3']],
    line: /Page 2 \.\.\. 3$/, together: true },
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
        const want = c.xterm && t.referenceScreens(c.xterm);
        if (want) assert.equal(want.name === 'Exit', Boolean(c.ends), 'the terminal edition ends the program');
        const page = await t.openAtMenu(browser, server.url);
        for (const combo of c.keys) {
          await press(page, combo);
          // The next key only once the program waits for one again (Ctrl+C's message drops
          // whatever was typed before it shows), unless they go together.
          if (!c.together) {
            await page.waitForFunction(() => window.tolvanes.waitingForKey || window.tolvanes.ended, { polling: 20 });
          }
        }
        await page.waitForFunction(() => window.tolvanes.waitingForKey || window.tolvanes.ended, { polling: 20 });
        if (want) assert.deepEqual(t.screenDiffs(await t.cells(page), t.hexBytes(want.cells)).slice(0, 8), []);
        if (c.line) assert.match((await t.textCopy(page)).trimEnd().split('\n').pop(), c.line);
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

// The browser's own shortcuts: focus moves, navigation, reload, find, print, tabs, zoom, full
// screen. They stay the browser's on every screen; so do lone modifiers, Meta and the paste key.
const shortcuts = [['Tab'], ['Shift', 'Tab'], ['F6'], ['Control', 'l'], ['Alt', 'd'], ['F5'], ['Control', 'r'],
  ['Alt', 'ArrowLeft'], ['Control', 'f'], ['Control', 'p'], ['F11'], ['Control', '1'], ['Control', '8'],
  ['Control', '='], ['Control', '-'], ['Control', '0'], ['Control'], ['Shift'], ['Meta', 'r'], ['Control', 'v']];

// Presses each key and gives whether the page stopped the browser's action for it. The
// test's own listener, which runs after the page's, then stops it, so that a headless
// browser does not reload or go back in the middle of the test.
async function prevented(page, combos) {
  await page.evaluate(() => {
    window.keyLog = [];
    window.addEventListener('keydown', (e) => {
      window.keyLog.push([e.key, e.defaultPrevented]);
      e.preventDefault();
    });
  });
  const out = [];
  for (const combo of combos) {
    await page.evaluate(() => { window.keyLog = []; });
    await press(page, combo);
    const log = await page.evaluate(() => window.keyLog);
    // The last keydown is the combination's own key; modifiers pressed before it are logged too.
    out.push([combo.join('+'), log.length ? log[log.length - 1][1] : 'no keydown']);
  }
  return out;
}

function expected(combos, value) {
  return combos.map((c) => [c.join('+'), value]);
}

async function toTitle(page) {
  await t.waitForScreen(page, 'Title');
}

async function toMenu(page) {
  await t.waitForScreen(page, 'Title');
  await page.keyboard.press('Enter');
  await t.waitForScreen(page, 'Menu page 1');
}

// Each screen: the keys the program acts on there, and others it does not (a bell alone is
// nothing). Taken keys are pressed last, as they may change the screen.
const states = [
  {
    name: 'on the title screen', to: toTitle,
    left: [['5'], [' '], ['Escape'], ['Backspace'], ['F1'], ['ArrowDown'], ['Control', 'c']],
    taken: [['F10']],
  },
  {
    name: 'at a menu page\'s answer line', to: toMenu,
    left: [['F1'], ['F2'], ['F10'], ['ArrowUp'], ['PageDown'], ['Control', 'g'], ['Alt', 'x'], ['F12']],
    taken: [['5'], ['Backspace'], ['Escape'], ['ArrowLeft'], ['Home'], ['Delete'], ['Insert'], [' '],
      ['Control', 'ArrowLeft'], ['Control', 'u'], ['Enter']],
  },
  {
    name: 'on a passage page', to: async (page) => {
      await toMenu(page);
      await page.keyboard.type('5');
      await page.keyboard.press('Enter');
      await t.waitForScreen(page, 'The Sower, page 1');
    },
    left: [['5'], [' '], ['Escape'], ['Backspace'], ['F2'], ['F10'], ['ArrowDown'], ['PageDown']],
    taken: [['F1']],
  },
  {
    name: 'while its data files still load', hold: true,
    to: (page) => page.waitForFunction(() => window.tolvanes.ready, { polling: 20 }),
    left: [['Enter'], ['F1'], ['F10'], ['5'], ['Backspace']], taken: [],
  },
  {
    name: 'after it ended', to: async (page) => {
      await t.waitForScreen(page, 'Title');
      await page.keyboard.press('F2');
      await page.waitForFunction(() => window.tolvanes.ended, { polling: 20 });
    },
    left: [['Enter'], [' '], ['F1'], ['F2'], ['5'], ['Backspace']], taken: [],
  },
];

test('the program takes only the keys it acts on, on the screen shown', async (ctx) => {
  const browser = await t.launch();
  try {
    for (const s of states) {
      await ctx.test(s.name, async () => {
        const server = await t.serve(t.site, { holdData: Boolean(s.hold) });
        try {
          const page = await t.open(browser, server.url);
          await s.to(page);
          const left = [...shortcuts, ...s.left];
          assert.deepEqual(await prevented(page, left), expected(left, false));
          assert.deepEqual(await prevented(page, s.taken), expected(s.taken, true));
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

const focused = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.textContent);

// Tab until the element is focused; the ids (or texts) passed on the way.
async function tabTo(page, name) {
  const path = [];
  for (let i = 0; i < 10 && (await focused(page)) !== name; i++) {
    await page.keyboard.press('Tab');
    path.push(await focused(page));
  }
  return path;
}

test('Tab leads out of the screen to the buttons, which work from the keyboard', async () => {
  const server = await t.serve(t.site);
  const browser = await t.launch();
  try {
    const page = await t.open(browser, server.url);
    await t.waitForScreen(page, 'Title');
    assert.equal(await focused(page), 'glass', 'the screen has focus from the start');
    assert.equal(await page.$eval('#glass', (e) => e.getAttribute('role')), 'application');
    assert.match(await page.$eval('#how', (e) => e.textContent), /Tab and Shift\+Tab move\s+to the buttons/);

    assert.deepEqual(await tabTo(page, 'F10'), ['F1', 'F2', 'F10']);
    await page.keyboard.press('Enter');  // the F10 button, from the keyboard
    await t.waitForScreen(page, 'Help');
    assert.equal(await focused(page), 'F10', 'a button pressed from the keyboard keeps the focus');
    await page.keyboard.down('Shift');
    for (let i = 0; i < 3; i++) await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    assert.equal(await focused(page), 'glass');

    // After the end, Enter or Space on "Start again" starts the program again.
    for (const key of ['Enter', ' ']) {
      await page.keyboard.press('F2');
      await page.waitForFunction(() => window.tolvanes.ended, { polling: 20 });
      assert.equal((await tabTo(page, 'restart')).pop(), 'restart');
      await page.keyboard.press(key);
      await page.waitForFunction(() => window.tolvanes && !window.tolvanes.ended && window.tolvanes.title === 'Title' &&
        window.tolvanes.waitingForKey, { polling: 50, timeout: 30000 });
      assert.equal(await focused(page), 'glass');
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
    server.close();
  }
});
