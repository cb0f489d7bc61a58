// Lighthouse's four scores of the browser edition, served as scripts/web serves it, in
// Debian's chromium, mobile (its default: a mid-range phone on a slow 4G link, simulated)
// and desktop. Lists the metrics and every audit that did not pass in full.
// Usage: node lighthouse_web.js URL LIGHTHOUSE_BIN   (prints a table; status 1 if a score < 98)
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const [url, bin] = process.argv.slice(2);
const categories = ['performance', 'accessibility', 'best-practices', 'seo'];
const metrics = ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time', 'cumulative-layout-shift', 'speed-index'];
// The audits the page had failed, named to show they pass now.
const watched = ['uses-text-compression', 'unminified-javascript', 'unused-javascript', 'uses-long-cache-ttl',
  'meta-description', 'cumulative-layout-shift', 'document-title', 'errors-in-console'];

let status = 0;
const flags = ['--headless=new', '--disable-gpu'];
if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');  // root has no sandbox
for (const preset of ['mobile', 'desktop']) {
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'tolvanes-lh-')), 'report.json');
  const args = [url, `--chrome-flags=${flags.join(' ')}`, `--only-categories=${categories.join(',')}`,
    '--output=json', `--output-path=${out}`, '--quiet'];
  if (preset === 'desktop') args.push('--preset=desktop');
  execFileSync(bin, args, { stdio: 'inherit', env: { ...process.env, CHROME_PATH: '/usr/bin/chromium' } });
  const r = JSON.parse(fs.readFileSync(out, 'utf8'));
  fs.rmSync(path.dirname(out), { recursive: true });
  console.log(`\n-- ${preset} (Lighthouse ${r.lighthouseVersion}, ${r.environment.hostUserAgent.match(/Chrome\/[\d.]+/)[0]}) --`);
  console.log(categories.map((c) => `${c} ${Math.round(r.categories[c].score * 100)}`).join(', '));
  console.log(metrics.map((m) => `${m} ${r.audits[m].displayValue}`).join(', '));
  console.log('watched: ' + watched.map((id) => `${id} ${r.audits[id].score === 1 ? 'pass' : r.audits[id].score}`).join(', '));
  const notFull = Object.values(r.audits).filter((a) => a.score !== null && a.score < 1 &&
    !['informative', 'manual', 'notApplicable'].includes(a.scoreDisplayMode));
  console.log('not in full: ' + (notFull.map((a) => `${a.id} ${a.score}${a.displayValue ? ` (${a.displayValue})` : ''}`).join(', ') || 'none'));
  const errors = Object.values(r.audits).filter((a) => a.scoreDisplayMode === 'error');
  if (errors.length) console.log('could not run: ' + errors.map((a) => a.id).join(', ') + ` (${errors[0].errorMessage.slice(0, 90)})`);
  for (const c of categories) {
    const score = Math.round(r.categories[c].score * 100);
    const pass = score >= 98;
    console.log(`goal: ${`${preset} ${c} ${score}, at least 98`.padEnd(64)} ${pass ? 'PASS' : 'MISS'}`);
    if (!pass) status = 1;
  }
}
process.exit(status);
