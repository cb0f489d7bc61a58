// The browser's own shortcuts and focus moves with real key events, in a headed browser on
// a virtual X display: a headless one, driven over its protocol, does not show every
// browser shortcut. The keys come from xdotool, as from a keyboard.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const t = require('./support');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test('real keys: shortcuts stay the browser\'s, Tab leaves the screen, the program\'s keys work', async (ctx) => {
  const x11 = await t.startXvfb();
  const server = await t.serve(t.site);
  const browser = await t.launch({ display: x11.display });
  const xdotool = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: x11.display },
    encoding: 'utf8' }).trim();
  try {
    const page = (await browser.pages())[0] || await browser.newPage();
    await page.setViewport(null);
    page.on('pageerror', (e) => assert.fail(e.message));
    const windows = xdotool('search', '--sync', '--onlyvisible', '--pid', String(browser.process().pid)).split('\n');
    const win = windows[windows.length - 1];
    const focused = () => page.evaluate(() => [document.hasFocus(), document.activeElement.id || document.activeElement.textContent]);
    // Real keys, then a moment for the browser to act on them.
    const key = async (...keys) => {
      xdotool('key', '--clearmodifiers', ...keys);
      await sleep(400);
    };
    // The page's own screen with the keyboard focus in the page, as after a click into it.
    // Each load has an address of its own, so that no browser takes it from its history.
    let loads = 0;
    const fresh = async (other) => {
      await page.goto(other || `${server.url}?load=${++loads}`);
      if (other) return;
      await t.waitForScreen(page, 'Title');
      xdotool('windowfocus', '--sync', win);
      xdotool('mousemove', '--window', win, '5', '300', 'click', '1');
      await page.focus('#glass');
      assert.deepEqual(await focused(page), [true, 'glass']);
    };

    await ctx.test('Tab and Shift+Tab move the focus between the screen and the buttons', async () => {
      await fresh();
      await key('Tab');
      assert.deepEqual(await focused(), [true, 'F1']);
      await key('shift+Tab');
      assert.deepEqual(await focused(), [true, 'glass']);
    });

    await ctx.test('the program\'s keys act: Enter, digits, an armed F1', async () => {
      await fresh();
      await key('Return');
      await t.waitForScreen(page, 'Menu page 1');
      await key('5', 'Return');
      await t.waitForScreen(page, 'The Sower, page 1');
      await key('F1');
      await t.waitForScreen(page, 'Menu page 1');
      assert.equal((await browser.pages()).length, 1, 'no help page opened');
    });

    // Keys that take the focus out of the page: the address bar, the find bar.
    for (const keys of [['ctrl+l'], ['alt+d'], ['F6'], ['ctrl+f']]) {
      await ctx.test(`${keys.join(' ')} takes the focus to the browser`, async () => {
        await fresh();
        await key(...keys);
        assert.equal((await focused())[0], false);
        await key('Escape');
      });
    }

    for (const keys of [['F5'], ['ctrl+r']]) {
      await ctx.test(`${keys.join(' ')} reloads the page`, async () => {
        await fresh();
        await page.evaluate(() => { window.beforeReload = true; });
        await key(...keys);
        await t.waitForScreen(page, 'Title');
        assert.equal(await page.evaluate(() => window.beforeReload), undefined);
      });
    }

    await ctx.test('after the end, Tab and Enter on "Start again" start anew', async () => {
      await fresh();
      await key('F2');
      await page.waitForFunction(() => window.tolvanes.ended, { polling: 20 });
      for (let i = 0; i < 10 && (await focused())[1] !== 'restart'; i++) await key('Tab');
      assert.deepEqual(await focused(), [true, 'restart']);
      await key('Return');
      await page.waitForFunction(() => window.tolvanes && !window.tolvanes.ended && window.tolvanes.title === 'Title',
        { polling: 50, timeout: 30000 });
    });

    // Last: the browser's history is not the test's to rely on afterwards.
    await ctx.test('Alt+Left goes back', async () => {
      await fresh('about:blank');
      await fresh();
      await key('alt+Left');
      await page.waitForFunction(() => location.href === 'about:blank', { polling: 50, timeout: 10000 });
    });
  } finally {
    await browser.close();
    server.close();
    x11.stop();
  }
});
