// The glyphs the build converted: all 256 codes drawn, in the right rows and bit order.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const t = require('./support');

const font = t.fontGlyphs();
const rows = (code) => Array.from(font.subarray(code * 16, code * 16 + 16));

test('every code but the blanks has a glyph', () => {
  assert.equal(font.length, 256 * 16);
  const blank = [];
  for (let code = 0; code < 256; code++) if (rows(code).every((r) => r === 0)) blank.push(code);
  assert.deepEqual(blank, [0, 32, 255]);
});

// Block elements give the geometry away: a wrong row offset or bit order shows in them.
const blocks = [
  { code: 219, name: 'full block', want: new Array(16).fill(0xff) },
  { code: 220, name: 'lower half block', want: [...new Array(8).fill(0), ...new Array(8).fill(0xff)] },
  { code: 223, name: 'upper half block', want: [...new Array(8).fill(0xff), ...new Array(8).fill(0)] },
  { code: 221, name: 'left half block', want: new Array(16).fill(0xf0) },
  { code: 222, name: 'right half block', want: new Array(16).fill(0x0f) },
];
for (const b of blocks) {
  test(`code ${b.code} is the ${b.name}`, () => assert.deepEqual(rows(b.code), b.want));
}

test('the pictures filled in from the second font are there: 7 and 14', () => {
  for (const code of [7, 14]) assert.ok(rows(code).some((r) => r !== 0), `code ${code}`);
  // The bullet sits in the middle rows; the note has its stems below its beams.
  assert.deepEqual(rows(7).map((r, i) => (r ? i : -1)).filter((i) => i >= 0), [6, 7, 8, 9]);
});
