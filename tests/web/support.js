// Shared by the browser tests: a static server for the page, Debian's chromium over the
// DevTools protocol or firefox-esr over WebDriver BiDi (TOLVANES_WEB_BROWSER=firefox), and
// ways to wait for a screen and read what the page shows.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { spawn } = require('node:child_process');
const puppeteer = require('puppeteer-core');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const site = process.env.TOLVANES_WEB_SITE;
if (!site) throw new Error('TOLVANES_WEB_SITE must name the built page');

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

// Serves a directory as any static server would: plain files, no special headers. With
// holdData, the data files wait until release() is called, so the page stays loading.
function serve(dir, { holdData = false } = {}) {
  let held = [];
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    if (holdData && held && name.startsWith('data/')) {
      held.push(() => send(name, res));
      return;
    }
    send(name, res);
  });
  function send(name, res) {
    const file = path.join(dir, path.normalize(name));
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  }
  function release() {
    const waiting = held || [];
    held = null;
    for (const f of waiting) f();
  }
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    resolve({ url: `http://127.0.0.1:${server.address().port}/`, release, close: () => { release(); server.close(); } });
  }));
}

// The browser the tests run in: 'chromium' or 'firefox'.
const browserName = process.env.TOLVANES_WEB_BROWSER || 'chromium';
const firefox = browserName === 'firefox';

// Headless unless a display is given: { display: ':90' } runs it there, headed. With
// reducedMotion the browser tells pages that its user asked for reduced motion.
// browser: 'chromium' or 'firefox', the test's own by default. With url the browser starts
// on that page, as when one opens it from outside: the page has the focus, where a blank
// first tab leaves it in the address bar.
async function launch({ display, reducedMotion, browser = browserName, url } = {}) {
  const env = display ? { ...process.env, DISPLAY: display } : process.env;
  const start = url ? [url] : [];
  if (browser === 'firefox') {
    return puppeteer.launch({ browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: !display, env,
      args: start, extraPrefsFirefox: reducedMotion ? { 'ui.prefersReducedMotion': 1 } : {} });
  }
  const args = ['--disable-gpu', '--font-render-hinting=none'];
  if (reducedMotion) args.push('--force-prefers-reduced-motion');
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // root has no sandbox
  return puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: !display, args: [...args, ...start], env });
}

// A page at scale 1: one screen pixel is one CSS pixel.
async function open(browser, url) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  page.requests = [];
  page.on('request', (r) => { if (!r.url().startsWith('data:')) page.requests.push(r.url()); });
  await page.setViewport({ width: 760, height: 560, deviceScaleFactor: 1 });
  await page.goto(url);
  return page;
}

// A page opened as open() does, taken from the title with Enter to menu page 1.
async function openAtMenu(browser, url) {
  const page = await open(browser, url);
  await waitForScreen(page, 'Title');
  await page.keyboard.press('Enter');
  await waitForScreen(page, 'Menu page 1');
  return page;
}

// Waits until the page names the screen and the program waits for a key on it.
async function waitForScreen(page, name, timeout = 30000) {
  try {
    await waitForScreenOnly(page, name, timeout);
  } catch (e) {
    const now = await page.evaluate(() => [window.tolvanes.title, window.tolvanes.waitingForKey]);
    throw new Error(`waiting for "${name}" (key wait), the page shows "${now[0]}" (key wait: ${now[1]})`);
  }
}

async function waitForScreenOnly(page, name, timeout) {
  await page.waitForFunction((n) => window.tolvanes && (window.tolvanes.title === n || (n === 'Exit' && window.tolvanes.ended)) &&
    (window.tolvanes.waitingForKey || window.tolvanes.ended), { timeout, polling: 50 }, name);
}

// The clock header's date (columns 5-14) and time (68-76) show the real clock in the page.
const clockCells = new Set();
for (let c = 5; c <= 14; c++) clockCells.add(c - 1);
for (let c = 68; c <= 76; c++) clockCells.add(c - 1);

// The cells where the page's screen differs from the terminal's (the clock's digits aside).
function screenDiffs(shown, want) {
  const diffs = [];
  for (let i = 0; i < 2000; i++) {
    const clock = i < 80 && clockCells.has(i);
    if (shown[2 * i + 1] !== want[2 * i + 1] || (!clock && shown[2 * i] !== want[2 * i])) {
      diffs.push(`row ${Math.floor(i / 80) + 1} col ${(i % 80) + 1}: ${shown[2 * i]}/${shown[2 * i + 1]}` +
        ` where the terminal shows ${want[2 * i]}/${want[2 * i + 1]}`);
    }
  }
  return diffs;
}

async function cells(page) {
  return page.evaluate(() => Array.from(window.tolvanes.cells));
}

async function textCopy(page) {
  return page.evaluate(() => document.getElementById('copy').innerText);
}

function hexBytes(hex) {
  const out = new Array(hex.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = parseInt(hex.substr(2 * i, 2), 16);
  return out;
}

// The terminal edition's screens for the session (see reference_screens.cpp).
// With keys (each the hex of an xterm's bytes for one key), the one screen they leave when
// typed from menu page 1 on.
function referenceScreens(keys = []) {
  const { execFileSync } = require('node:child_process');
  return JSON.parse(execFileSync(process.env.TOLVANES_WEB_REFERENCE, keys, { encoding: 'utf8' }));
}

// The 8x16 glyphs the page draws with.
function fontGlyphs() {
  return fs.readFileSync(path.join(site, 'font.bin'));
}

// A screenshot of the screen (less an inset of CSS pixels on each side) decoded in the page
// into window.shot, an ImageData, so that a test reads its pixels there without moving them.
async function screenshotIntoPage(page, inset = 0) {
  const box = await (await page.$('#screen')).boundingBox();
  const clip = { x: box.x + inset, y: box.y + inset, width: box.width - 2 * inset, height: box.height - 2 * inset };
  const png = await page.screenshot({ encoding: 'base64', clip });
  await page.evaluate(async (data) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + data;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    window.shot = g.getImageData(0, 0, c.width, c.height);
  }, png);
}

// RGBA of pixels of the page as a screenshot shows them; points are CSS pixels of the canvas.
async function screenshotPixels(page, points) {
  await screenshotIntoPage(page);
  return page.evaluate((pts) => pts.map(([x, y]) => {
    const i = (Math.floor(y) * window.shot.width + Math.floor(x)) * 4;
    return Array.from(window.shot.data.slice(i, i + 3));
  }), points);
}

// The 16 VGA text colours a screenshot must show, in PC colour order.
const VGA = [[0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0],
  [170, 170, 170], [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85], [255, 85, 255],
  [255, 255, 85], [255, 255, 255]];

// What screenshots show at a point that blinks between two colours: 'shown' (fg), 'hidden'
// (bg) or 'other ...', taking screenshots until both were seen or 200 were taken.
async function blinkStates(page, point, fg, bg) {
  const seen = new Set();
  for (let n = 0; n < 200 && !(seen.has('shown') && seen.has('hidden')); n++) {
    const [px] = await screenshotPixels(page, [point]);
    seen.add(px.join() === bg.join() ? 'hidden' : px.join() === fg.join() ? 'shown' : 'other ' + px.join());
  }
  return [...seen].sort();
}

// A copy of the site without some files, as a server missing them would be.
function siteWithout(names) {
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'tolvanes-site-'));
  fs.cpSync(site, dir, { recursive: true });
  for (const n of names) fs.rmSync(path.join(dir, n));
  return dir;
}

// A free X display from :90 on (or from TOLVANES_XVFB_FROM, where other work on the machine
// keeps to its own displays), served by Xvfb for the test.
async function startXvfb() {
  const from = Number(process.env.TOLVANES_XVFB_FROM) || 90;
  for (let n = from; n < from + 110; n++) {
    if (fs.existsSync(`/tmp/.X${n}-lock`) || fs.existsSync(`/tmp/.X11-unix/X${n}`)) continue;
    const xvfb = spawn('Xvfb', [`:${n}`, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
    for (let i = 0; i < 100 && !fs.existsSync(`/tmp/.X11-unix/X${n}`); i++) await sleep(50);
    if (xvfb.exitCode === null && fs.existsSync(`/tmp/.X11-unix/X${n}`)) return { display: `:${n}`, stop: () => xvfb.kill() };
    xvfb.kill();
  }
  throw new Error('no free X display for Xvfb');
}

module.exports = { site, browserName, firefox, serve, launch, startXvfb, open, openAtMenu, waitForScreen, screenDiffs, cells, textCopy, hexBytes, referenceScreens,
  fontGlyphs, screenshotIntoPage, screenshotPixels, blinkStates, siteWithout, VGA };
