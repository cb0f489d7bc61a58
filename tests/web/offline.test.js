// Installable and offline: the manifest and its icons, the service worker keeping every file,
// a start with no network after the first visit, and an update replacing the kept copies.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const t = require('./support');

test('the manifest names the page, and its icons are PNGs of their sizes', () => {
  const m = JSON.parse(fs.readFileSync(path.join(t.site, 'manifest.webmanifest'), 'utf8'));
  assert.equal(m.name, 'TOLVANES');
  assert.equal(m.start_url, './');
  assert.equal(m.display, 'standalone');
  for (const i of m.icons) {
    const png = fs.readFileSync(path.join(t.site, i.src));
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    const [w, h] = [png.readUInt32BE(16), png.readUInt32BE(20)];
    assert.equal(`${w}x${h}`, i.sizes);
  }
});

async function controlled(page) {
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      await new Promise((r) => navigator.serviceWorker.addEventListener('controllerchange', r, { once: true }));
    }
  });
}

// Only chromium says whether it would offer to install a page (a DevTools call): firefox-esr
// installs no pages on the desktop, and puppeteer drives it over WebDriver BiDi, which has no
// such question and no DevTools session.
test('the page is installable', { skip: t.firefox && 'firefox-esr cannot be asked (no DevTools session over BiDi)' }, async () => {
  const server = await t.serve(t.site);
  const browser = await t.launch();
  try {
    const page = await t.open(browser, server.url);
    await t.waitForScreen(page, 'Title');
    await controlled(page);
    const cdp = await page.target().createCDPSession();
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, [], 'the browser would not offer to install the page');
  } finally {
    await browser.close();
    server.close();
  }
});

test('after one visit the page starts with no network, and an update replaces the kept files', async () => {
  const dir = t.siteWithout([]);
  const server = await t.serve(dir);
  const browser = await t.launch();
  try {
    const page = await t.open(browser, server.url);
    await t.waitForScreen(page, 'Title');
    await controlled(page);

    await page.setOfflineMode(true);
    await page.reload();
    await t.waitForScreen(page, 'Title');
    await page.keyboard.press('Enter');
    await t.waitForScreen(page, 'Menu page 1');
    assert.deepEqual(page.errors, []);

    // A new build: another version, another page. The browser finds the changed worker on
    // the next visit online; the one after that is the new page, also offline.
    const sw = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
    const version = /const VERSION = '([0-9a-f]+)'/.exec(sw)[1];
    fs.writeFileSync(path.join(dir, 'sw.js'), sw.replaceAll(version, 'fedcba987654'));
    const index = fs.readFileSync(path.join(dir, 'index.html'), 'utf8');
    fs.writeFileSync(path.join(dir, 'index.html'), index.replaceAll(version, 'fedcba987654')
      .replace('<title>TOLVANES</title>', '<title>TOLVANES</title><meta name="x-build" content="new">'));
    await page.setOfflineMode(false);
    await page.reload();
    await t.waitForScreen(page, 'Title');
    await page.evaluate(async () => {
      const r = await navigator.serviceWorker.getRegistration();
      await r.update();
      const w = r.installing || r.waiting;
      if (w) await new Promise((done) => w.addEventListener('statechange', () => w.state === 'activated' && done()));
    });
    await page.setOfflineMode(true);
    await page.reload();
    await t.waitForScreen(page, 'Title');
    assert.equal(await page.evaluate(() => document.querySelector('meta[name=x-build]')?.content), 'new');
    assert.deepEqual(await page.evaluate(() => caches.keys()), ['tolvanes-fedcba987654']);
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(dir, { recursive: true });
  }
});
