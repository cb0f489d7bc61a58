// Takes docs/web.png: the browser edition's page in headless chromium, showing the menu.
// Usage: node web_screenshot.js SITE_DIR OUT.png   (NODE_PATH must hold puppeteer-core)
'use strict';
const path = require('node:path');
const { serve, launch } = require(path.join(__dirname, '../tests/web/support.js'));

(async () => {
  const server = await serve(path.resolve(process.argv[2]));
  const browser = await launch();
  try {
    const page = await browser.newPage();
    // A display of two device pixels to the CSS pixel, where the screen shows at twice its pixels.
    await page.setViewport({ width: 680, height: 460, deviceScaleFactor: 2 });
    await page.goto(server.url);
    const keyWait = (n) => page.waitForFunction((t) => window.tolvanes && window.tolvanes.title === t &&
      window.tolvanes.waitingForKey, { timeout: 30000 }, n);
    await keyWait('Title');
    await page.keyboard.press('Enter');
    await keyWait('Menu page 1');
    await page.screenshot({ path: process.argv[3] });
  } finally {
    await browser.close();
    server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
