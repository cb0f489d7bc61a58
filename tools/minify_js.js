// Minifies a JavaScript file with Debian's terser (node-terser, a library without a command):
// compresses and mangles local names only, so the module's exports keep their names.
// Usage: node minify_js.js IN OUT   (NODE_PATH must reach terser, e.g. /usr/share/nodejs)
'use strict';
const fs = require('node:fs');
const { minify } = require('terser');

const [input, output] = process.argv.slice(2);
minify(fs.readFileSync(input, 'utf8'), { compress: true, mangle: true }).then((r) => {
  fs.writeFileSync(output, r.code);
}).catch((e) => {
  console.error(`${input}: ${e.message}`);
  process.exit(1);
});
