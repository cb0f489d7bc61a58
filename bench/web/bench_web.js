// Figures of the browser edition in Debian's chromium and firefox-esr, served as scripts/web
// serves it (tools/serve_web.py: compressed copies, cache headers): page weight, time to the
// title, CPU of all the browser's processes while the menu prompt waits, key to frame, and key
// to presented frame from chromium's own trace. Prints a table per figure.
// Usage: node bench_web.js SITE_DIR [IDLE_SECONDS]   (NODE_PATH must hold puppeteer-core)
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { spawn, execFileSync } = require('node:child_process');
const { launch, startXvfb } = require(path.join(__dirname, '../../tests/web/support.js'));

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

const idleSeconds = Number(process.argv[3] || 60);
// The idle figure starts this long after the browser opened: firefox goes on with work of its
// own start-up for some 15 s, whatever page it shows. Its window is a minute by default: the
// browsers do work of their own once, some 30 s after they opened (a blank page too), and the
// page's last collections and the service worker's stop fall in it as well; over half a
// minute those one-off costs decide whether it lands above or below the goal.
const SETTLE_MS = 20000;

// The least a page can do with a key: draw it on a canvas.
const CONTROL_PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Control</title></head>
<body style="margin:0;background:#000">
<canvas width="640" height="400" tabindex="0" style="display:block"></canvas>
<script>
'use strict';
const canvas = document.querySelector('canvas');
const g = canvas.getContext('2d', { alpha: false });
g.font = '16px monospace';
let text = '';
document.addEventListener('keydown', (e) => {
  if (e.key === 'Backspace') text = text.slice(0, -1);
  else if (e.key.length === 1) text += e.key;
  else return;
  e.preventDefault();
  g.fillStyle = '#00a';
  g.fillRect(0, 384, 640, 16);
  g.fillStyle = '#fff';
  g.fillText(text, 0, 398);
});
</script></body></html>`;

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

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const clockTicks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

// CPU seconds so far of a process and all its descendants, from /proc, by process id.
function treeCpu(rootPid) {
  const procs = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');  // from field 3, the state
      procs.set(Number(name), { ppid: Number(f[1]), cpu: (Number(f[11]) + Number(f[12])) / clockTicks });
    } catch (e) { /* ended meanwhile */ }
  }
  const out = new Map();
  const within = (pid) => { for (let p = pid; p > 1; p = (procs.get(p) || {}).ppid) if (p === rootPid) return true; return false; };
  for (const [pid, p] of procs) if (within(pid)) out.set(pid, p.cpu);
  return out;
}

// CPU seconds so far of every process of the browser, by process: from chromium's own
// account (SystemInfo.getProcessInfo), from /proc for firefox.
async function browserCpu(browser, name) {
  if (name === 'firefox') {
    const tree = treeCpu(browser.process().pid);
    return new Map([...tree].map(([pid, cpu]) => [pid, { type: pid === browser.process().pid ? 'main' : 'child', cpu }]));
  }
  const cdp = await browser.target().createCDPSession();
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  await cdp.detach();
  return new Map(processInfo.map((p) => [p.id, { type: p.type, cpu: p.cpuTime }]));
}

// A blank page, the floor of the idle figure, from a server of its own.
function serveBlank() {
  const http = require('node:http');
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Blank</title></head><body></body></html>');
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () =>
    resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() })));
}

// The browser's first tab once it shows the page it was started on.
async function startedOn(browser, url) {
  for (;;) {
    const page = (await browser.pages()).find((p) => p.url().startsWith(url));
    if (page) return page;
    await sleep(50);
  }
}

// Menu page 1's answer line, waiting with its blinking cursor, as a reader leaves it: the
// browser started on the page (launch's url), which has the focus. Opened from a blank first
// tab instead, the focus stays in the address bar, whose caret blinks: firefox draws that at
// some 1.5 % of a core, which is the browser's and not the page's.
async function atMenu(browser, url) {
  const page = await startedOn(browser, url);
  await untilKeyWait(page, 'Title');
  await page.keyboard.press('Enter');
  await untilKeyWait(page, 'Menu page 1');
  return page;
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

    // Figure 3: CPU of all the browser's processes while the menu prompt waits (the program
    // sleeps in its wait), headless and headed on a virtual display: for the first 4 s, while
    // the cursor blinks, and then, once the blink of the new screen has ended and the browser
    // has done with its own start-up (SETTLE_MS after it opened), over the rest. Beside it the
    // same browser started on a blank page and measured alike: the browser's own floor.
    console.log(`\n== web 3: CPU of all the browser's processes while the menu prompt waits (4 s blinking, then ${idleSeconds} s) ==`);
    let x11 = null;
    try { x11 = await startXvfb(); } catch (e) { console.log(`(no headed runs: ${e.message})`); }
    const blank = await serveBlank();
    for (const name of ['chromium', 'firefox']) {
      for (const display of [null, ...(x11 ? [x11.display] : [])]) {
        const mode = `${name} ${display ? 'headed (Xvfb)' : 'headless'}`;
        let idle = 0;
        for (const url of [blank.url, server.url]) {
          const b = await launch({ browser: name, display: display || undefined, url });
          const opened = Date.now();
          try {
            const p = url === server.url ? await atMenu(b, url) : await startedOn(b, url);
            const focused = await p.evaluate(() => document.hasFocus());
            const how = `${url === server.url ? mode : 'blank page'}${focused ? '' : ' (without focus)'}`;
            // CPU of each kind of process and in all over the seconds, as shares of a core.
            const over = async (seconds, what) => {
              const before = await browserCpu(b, name);
              await sleep(seconds * 1000);
              const after = await browserCpu(b, name);
              const byType = {};
              let total = 0;
              for (const [id, a] of after) {
                const d = a.cpu - (before.has(id) ? before.get(id).cpu : 0);
                byType[a.type] = (byType[a.type] || 0) + d;
                total += d;
              }
              const share = (v) => `${((v / seconds) * 100).toFixed(2)} %`;
              console.log(`${(how + ', ' + what).padEnd(36)} all ${share(total).padStart(7)}: ` +
                Object.entries(byType).map(([k, v]) => `${k} ${share(v)}`).join(', '));
              return total / seconds;
            };
            if (url === server.url) await over(4, 'blinking');
            await sleep(Math.max(1500, opened + SETTLE_MS - Date.now()));  // the blink ends 5 s after the screen came
            idle = await over(idleSeconds, 'waiting');
            await p.close().catch(() => {});
          } finally {
            await b.close();
          }
        }
        if (!goal(`${mode}: all processes ${(idle * 100).toFixed(2)} % of a core, below 1 %`, idle < 0.01)) status = 1;
      }
    }
    blank.close();

    const menu = await fresh(browser, server.url);
    await untilKeyWait(menu, 'Title');
    await menu.keyboard.press('Enter');
    await untilKeyWait(menu, 'Menu page 1');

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

    // Figure 5: a real key (xdotool) to the frame that shows it, as chromium's own trace
    // times it (EventLatency of key presses that reached a presented frame), headed on a
    // virtual display, beside a control page that only draws the key on a canvas.
    console.log('\n== web 5: key to presented frame, chromium headed (Xvfb), EventLatency (200 keys) ==');
    if (!x11) {
      console.log('(skipped: no X display)');
    } else {
      const b = await launch({ display: x11.display, url: server.url });
      try {
        const page = await atMenu(b, server.url);
        const xdotool = (...a) => execFileSync('xdotool', a, { env: { ...process.env, DISPLAY: x11.display } });
        const win = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(b.process().pid)],
          { env: { ...process.env, DISPLAY: x11.display }, encoding: 'utf8' }).trim().split('\n').pop();
        const keyLatencies = async (focus) => {
          xdotool('windowfocus', '--sync', win);
          xdotool('mousemove', '--window', win, '5', '300', 'click', '1');
          await page.focus(focus);
          await page.tracing.start({ categories: ['cc', 'benchmark', 'input'] });
          xdotool('key', '--delay', '60', ...Array(100).fill(['7', 'BackSpace']).flat());
          await sleep(500);
          const events = JSON.parse(Buffer.from(await page.tracing.stop()).toString()).traceEvents;
          const begun = new Map(), out = [];
          for (const e of events) {
            if (e.name !== 'EventLatency') continue;
            const id = `${e.pid}:${e.id2 && e.id2.local}`;
            const l = e.args && e.args.event_latency;
            // An id is used again by later events: each end closes the latest begin.
            if (e.ph === 'b') {
              if (l && l.event_type === 'KEY_PRESSED' && l.display_trace_id !== undefined) begun.set(id, e.ts);
              else begun.delete(id);
            }
            if (e.ph === 'e' && begun.has(id)) {
              out.push((e.ts - begun.get(id)) / 1000);
              begun.delete(id);
            }
          }
          return out;
        };
        const mine = await keyLatencies('#glass');
        await page.goto('data:text/html,' + encodeURIComponent(CONTROL_PAGE));
        const control = await keyLatencies('canvas');
        const line = (what, v) => console.log(`${what.padEnd(14)} key events ${v.length}: p50 ${percentile(v, 50).toFixed(2)} ms, ` +
          `p99 ${percentile(v, 99).toFixed(2)} ms, max ${Math.max(...v).toFixed(2)} ms`);
        line('the page', mine);
        line('control page', control);
        const gap = percentile(mine, 99) - percentile(control, 99);
        if (!goal(`key to presented frame p99 ${gap.toFixed(2)} ms from the control's, within 2 ms`, gap <= 2)) status = 1;
      } finally {
        await b.close();
      }
    }
    if (x11) x11.stop();
  } finally {
    await browser.close();
    server.close();
  }
  process.exit(status);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
