// Writes dirweave.html: the page's template with the two WebAssembly
// modules inlined in base64, so that the page is one file that works
// opened from disk, where a browser fetches no other file.
//
// Usage: node make_page.mjs TEMPLATE SIMD.wasm PLAIN.wasm VERSION OUTPUT
import { readFileSync, writeFileSync } from 'node:fs';

const [template, simd, plain, version, output] = process.argv.slice(2);
if (!output) {
  console.error('usage: node make_page.mjs TEMPLATE SIMD.wasm PLAIN.wasm VERSION OUTPUT');
  process.exit(1);
}
const fills = {
  '@SIMD_WASM@': readFileSync(simd).toString('base64'),
  '@PLAIN_WASM@': readFileSync(plain).toString('base64'),
  '@VERSION@': version,
};
let page = readFileSync(template, 'utf8');
for (const [mark, text] of Object.entries(fills)) {
  if (!page.includes(mark)) {
    console.error(`${template}: no ${mark}`);
    process.exit(1);
  }
  page = page.split(mark).join(text);
}
writeFileSync(output, page);
