// The screen's fit: whole and as large as fits at phone sizes upright and on the side, the
// same after a turn and back, larger at 200 % zoom, glyph edges sharp at any scale, and no
// layout shift while the page loads.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const t = require('./support');

let server, browser;
before(async () => {
  server = await t.serve(t.site);
  browser = await t.launch();
});
after(async () => {
  await browser.close();
  server.close();
});

async function openAt(view) {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.setViewport(view);
  await page.goto(server.url);
  await t.waitForScreen(page, 'Title');
  await page.keyboard.press('Enter');
  await t.waitForScreen(page, 'Menu page 1');
  return page;
}

// Where the screen and the keys are, and whether a slightly larger screen would still fit,
// after the next frame (a window's resize is handled before it).
async function layout(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return page.evaluate(() => {
    const rect = (el) => { const r = el.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height }; };
    const root = document.documentElement;
    const fitted = { ...window.tolvanesFit };
    const fits = (scale) => {
      const old = root.style.getPropertyValue('--scale');
      const result = {};
      for (const l of ['stacked', 'side']) {
        root.dataset.layout = l;
        root.style.setProperty('--scale', scale);
        const f = document.getElementById('frame').getBoundingClientRect();
        const k = document.getElementById('keys').getBoundingClientRect();
        result[l] = Math.max(f.right, k.right) <= root.clientWidth + 0.5 && Math.max(f.bottom, k.bottom) <= root.clientHeight + 0.5 &&
          Math.min(f.left, k.left) >= -0.5 && Math.min(f.top, k.top) >= -0.5;
      }
      root.dataset.layout = fitted.layout;
      root.style.setProperty('--scale', old);
      return result.stacked || result.side;
    };
    const dpr = window.devicePixelRatio;
    const whole = Math.abs(fitted.devicePixels - Math.round(fitted.devicePixels)) < 1e-9;
    return {
      fitted, dpr, width: root.clientWidth, height: root.clientHeight,
      screen: rect(document.getElementById('screen')), keys: rect(document.getElementById('keys')),
      scrolls: root.scrollWidth > root.clientWidth || root.scrollHeight > root.clientHeight,
      largerFits: fits(whole ? (fitted.devicePixels + 1) / dpr : fitted.cssPixels * 1.04),
      atTextSize: Math.abs(fitted.cssPixels - parseFloat(getComputedStyle(root).fontSize) / 16) < 1e-9,
    };
  });
}

function assertWhole(l, name) {
  assert.equal(l.scrolls, false, `${name}: the page scrolls`);
  for (const [what, r] of [['screen', l.screen], ['keys', l.keys]]) {
    assert.ok(r.left >= -0.5 && r.top >= -0.5 && r.right <= l.width + 0.5 && r.bottom <= l.height + 0.5,
      `${name}: the ${what} ${JSON.stringify(r)} is not whole in ${l.width}x${l.height}`);
  }
  assert.ok(Math.abs(l.screen.width / l.screen.height - 1.6) < 0.01, `${name}: the screen is not 640:400`);
}

// Every pixel of the canvas in a screenshot is one of the 16 colours: the glyphs' edges are
// never blended, at whole and at fractional scales alike.
async function assertSharp(page, name) {
  await t.screenshotIntoPage(page, 1);
  const stray = await page.evaluate((vga) => {
    const px = window.shot.data;
    const known = new Set(vga.map((v) => v.join()));
    let n = 0;
    for (let i = 0; i < px.length; i += 4) if (!known.has(`${px[i]},${px[i + 1]},${px[i + 2]}`)) n++;
    return [n, window.shot.width * window.shot.height];
  }, t.VGA);
  assert.equal(stray[0], 0, `${name}: ${stray[0]} of ${stray[1]} pixels are not VGA colours`);
}

const phone = { deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const views = [
  { name: 'phone upright', view: { width: 390, height: 844, ...phone } },
  { name: 'phone on its side', view: { width: 844, height: 390, isLandscape: true, ...phone } },
  { name: 'small phone upright', view: { width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true } },
  { name: 'tablet upright', view: { width: 820, height: 1180, deviceScaleFactor: 2, isMobile: true, hasTouch: true } },
  { name: 'desktop window', view: { width: 1280, height: 800, deviceScaleFactor: 1 } },
  // 200 % zoom of that window: half the CSS pixels, twice the device pixels per CSS pixel.
  { name: 'desktop window at 200 % zoom', view: { width: 640, height: 400, deviceScaleFactor: 2 } },
];

test('the screen is whole, as large as fits and sharp at every size', async () => {
  for (const { name, view } of views) {
    const page = await openAt(view);
    const l = await layout(page);
    assertWhole(l, name);
    assert.ok(l.atTextSize || !l.largerFits, `${name}: a larger screen would fit (${JSON.stringify(l.fitted)})`);
    await assertSharp(page, name);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test('a phone on its side puts the keys beside the screen, and its lines are larger than upright', async () => {
  const page = await openAt(views[0].view);
  const upright = await layout(page);
  await page.setViewport(views[1].view);
  const side = await layout(page);
  assert.equal(side.fitted.layout, 'side');
  assert.ok(side.keys.left >= side.screen.right, 'the keys are beside the screen');
  assert.ok(side.screen.height > 1.5 * upright.screen.height, `${side.screen.height} against ${upright.screen.height} upright`);
  assertWhole(side, 'turned');
  await page.close();
});

test('after turning the phone and back the screen is as it was', async () => {
  const page = await openAt(views[0].view);
  const first = await layout(page);
  await page.setViewport(views[1].view);
  await page.setViewport(views[0].view);
  const back = await layout(page);
  assert.deepEqual(back.screen, first.screen);
  assert.deepEqual(back.fitted, first.fitted);
  await page.close();
});

test('every zoom step enlarges the screen in device pixels and keeps it whole', async () => {
  // Browser zoom of a 1280 x 800 window: fewer CSS pixels, more device pixels to each.
  let before = 0;
  for (const zoom of [1, 1.1, 1.25, 1.5, 2]) {
    const page = await openAt({ width: Math.round(1280 / zoom), height: Math.round(800 / zoom), deviceScaleFactor: zoom });
    const l = await layout(page);
    await page.close();
    const device = l.screen.height * l.dpr;
    assert.ok(device > before, `${device} device pixels at ${zoom * 100} % against ${before} a step before`);
    assertWhole(l, `${zoom * 100} %`);
    before = device;
  }
});

test('a larger default text size gives a larger screen', async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1600, height: 1000, deviceScaleFactor: 1 });
  await page.goto(server.url);
  await t.waitForScreen(page, 'Title');
  const plain = (await layout(page)).screen.height;
  await page.evaluate(() => { document.documentElement.style.fontSize = '32px'; window.dispatchEvent(new Event('resize')); });
  const large = (await layout(page)).screen.height;
  assert.equal(plain, 400);
  assert.equal(large, 800);
  await page.close();
});

test('the page does not shift: the screen is fitted before the first paint, and a refit to the same window moves nothing', async () => {
  for (const view of [views[0].view, views[4].view]) {
    const page = await browser.newPage();
    await page.setViewport(view);
    await page.evaluateOnNewDocument(() => {
      window.shifts = [];
      new PerformanceObserver((list) => { for (const e of list.getEntries()) window.shifts.push(e.value); })
        .observe({ type: 'layout-shift', buffered: true });
    });
    await page.goto(server.url);
    await t.waitForScreen(page, 'Title');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    // Fitting again to the same window (as a late resize event or a change of the page's
    // other parts makes it) moves nothing either.
    await page.evaluate(() => window.dispatchEvent(new Event('resize')));
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.deepEqual(await page.evaluate(() => window.shifts), [], `${view.width}x${view.height}`);
    await page.close();
  }
});
