// Figures of the browser edition in Debian's headless chromium, served as scripts/web serves
// it (tools/serve_web.py: compressed copies, cache headers): page weight, time to the title,
// CPU while the menu prompt waits, and key to frame. Prints a table per figure.
// Usage: node bench_web.js SITE_DIR [IDLE_SECONDS]   (NODE_PATH must hold puppeteer-core)
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { spawn } = require('node:child_process');
const { launch } = require(path.join(__dirname, '../../tests/web/support.js'));

// scripts/web's server on a free port.
function serve(site) {
  const child = spawn('python3', [path.join(__dirname, '../../tools/serve_web.py'), site, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /http:\/\/[\d.]+:\d+\//.exec(out);
      if (m) resolve({ url: m[0], close: () => child.kill() });
    });
    child.on('exit', (code) => reject(new Error(`serve_web.py ended (${code})`)));
  });
}

const idleSeconds = Number(process.argv[3] || 30);

function goal(text, pass) {
  console.log(`goal: ${text.padEnd(64)} ${pass ? 'PASS' : 'MISS'}`);
  return pass;
}

function percentile(values, p) {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.min(v.length - 1, Math.ceil((p / 100) * v.length) - 1)];
}

// A page on a first visit: the browser's cache, the service worker and its offline copy,
// and all else the origin stored, cleared.
async function fresh(browser, url, onResponse) {
  const page = await browser.newPage();
  const cdp = await page.target().createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.clearBrowserCache');
  await cdp.send('Storage.clearDataForOrigin', { origin: new URL(url).origin, storageTypes: 'all' });
  await cdp.detach();
  await page.setViewport({ width: 1400, height: 950 });
  if (onResponse) page.on('response', onResponse);
  await page.goto(url);
  return page;
}

async function untilKeyWait(page, title) {
  await page.waitForFunction((n) => window.tolvanes && window.tolvanes.title === n && window.tolvanes.waitingForKey,
    { timeout: 30000, polling: 20 }, title);
}

(async () => {
  const site = path.resolve(process.argv[2]);
  const server = await serve(site);
  const browser = await launch();
  let status = 0;
  try {
    // Figure 1: every file the page loads, gzip -9 as any compressing server would send it,
    // and as scripts/web sends it (its .br copies where the browser takes brotli).
    console.log('\n== web 1: page weight (every file the page loads: gzip -9, and as scripts/web serves it) ==');
    const loaded = new Map();
    const page = await fresh(browser, server.url, (r) => {
      if (r.ok()) loaded.set(new URL(r.url()).pathname, [r.headers()['content-encoding'] || 'none', Number(r.headers()['content-length'])]);
    });
    await untilKeyWait(page, 'Title');
    let total = 0, served = 0;
    console.log('file                      bytes     gzipped   served');
    for (const p of [...loaded.keys()].sort()) {
      const file = path.join(site, p === '/' ? 'index.html' : decodeURIComponent(p.slice(1)));
      const raw = fs.readFileSync(file);
      const gz = zlib.gzipSync(raw, { level: 9 }).length;
      const [encoding, length] = loaded.get(p);
      total += gz;
      served += length;
      console.log(`${(p === '/' ? '/index.html' : p).padEnd(24)} ${String(raw.length).padStart(7)} ${String(gz).padStart(11)} ${String(length).padStart(8)} ${encoding}`);
    }
    console.log(`${'total'.padEnd(24)} ${''.padStart(7)} ${String(total).padStart(11)} ${String(served).padStart(8)}`);
    if (!goal(`page weight ${(total / 1024).toFixed(1)} KB gzipped, at most 250 KB`, total <= 250 * 1024)) status = 1;
    console.log(`as served: ${(served / 1024).toFixed(1)} KB`);
    await page.close();

    // Figure 2: navigation start to the title drawn, i.e. to the start of its one-second pause,
    // on a first visit, and on a visit again (the files from the offline copy).
    const titleAt = (p) => p.evaluate(() => {
      const w = window.tolvanes.waits.find(([, ms, title]) => title === 'Title' && ms > 500);
      return w ? w[0] : NaN;
    });
    console.log('\n== web 2: navigation start to the title screen drawn (10 first visits, 10 visits again) ==');
    const times = [];
    for (let i = 0; i < 10; i++) {
      const p = await fresh(browser, server.url);
      await untilKeyWait(p, 'Title');
      times.push(await titleAt(p));
      await p.close();
    }
    console.log(`first visit, ms: ${times.map((t) => t.toFixed(1)).join(' ')}`);
    const median = percentile(times, 50);
    console.log(`median ${median.toFixed(1)} ms, worst ${Math.max(...times).toFixed(1)} ms`);
    if (!goal(`title drawn at ${median.toFixed(1)} ms (median), at most 300 ms`, median <= 300)) status = 1;
    const first = await fresh(browser, server.url);
    await untilKeyWait(first, 'Title');
    await first.evaluate(() => navigator.serviceWorker.ready);
    const again = [];
    for (let i = 0; i < 10; i++) {
      await first.reload();
      await untilKeyWait(first, 'Title');
      if (!await first.evaluate(() => !!navigator.serviceWorker.controller)) throw new Error('no offline copy in use');
      again.push(await titleAt(first));
    }
    await first.close();
    console.log(`visit again, ms: ${again.map((t) => t.toFixed(1)).join(' ')}`);
    console.log(`median ${percentile(again, 50).toFixed(1)} ms, worst ${Math.max(...again).toFixed(1)} ms`);

    // Figure 3: CPU of the page while the menu prompt waits (blink and the clock only).
    console.log(`\n== web 3: CPU while the menu prompt waits, over ${idleSeconds} s ==`);
    const menu = await fresh(browser, server.url);
    await untilKeyWait(menu, 'Title');
    await menu.keyboard.press('Enter');
    await untilKeyWait(menu, 'Menu page 1');
    const cdp = await menu.target().createCDPSession();
    await cdp.send('Performance.enable');
    const metric = async () => {
      const { metrics } = await cdp.send('Performance.getMetrics');
      const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
      return { task: m.TaskDuration, script: m.ScriptDuration, frames: await menu.evaluate(() => window.tolvanes.frames) };
    };
    const before = await metric();
    await new Promise((r) => setTimeout(r, idleSeconds * 1000));
    const after = await metric();
    const busy = (after.task - before.task) / idleSeconds;
    console.log(`main-thread tasks ${((after.task - before.task) * 1000).toFixed(1)} ms, ` +
      `script ${((after.script - before.script) * 1000).toFixed(1)} ms, frames from the program ${after.frames - before.frames}`);
    if (!goal(`idle CPU ${(busy * 100).toFixed(3)} % of a core, below 1 %`, busy < 0.01)) status = 1;

    // Figure 4: a key at the menu prompt to its changed cells drawn.
    console.log('\n== web 4: key to frame at the menu prompt (200 keys: a digit, then Backspace) ==');
    await menu.evaluate(() => { window.tolvanes.keyToDraw.length = 0; });
    for (let i = 0; i < 100; i++) {
      for (const key of ['7', 'Backspace']) {
        const n = await menu.evaluate(() => window.tolvanes.keyToDraw.length);
        await menu.keyboard.press(key);
        await menu.waitForFunction((k) => window.tolvanes.keyToDraw.length > k, { polling: 'raf' }, n);
      }
    }
    const lat = await menu.evaluate(() => window.tolvanes.keyToDraw);
    console.log(`keys ${lat.length}: p50 ${percentile(lat, 50).toFixed(2)} ms, p99 ${percentile(lat, 99).toFixed(2)} ms, ` +
      `max ${Math.max(...lat).toFixed(2)} ms`);
    if (!goal(`key to frame p99 ${percentile(lat, 99).toFixed(2)} ms, at most 16.7 ms`, percentile(lat, 99) <= 16.7)) status = 1;
  } finally {
    await browser.close();
    server.close();
  }
  process.exit(status);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
