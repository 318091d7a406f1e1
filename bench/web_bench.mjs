// The web page's speed in headless Chromium: the conversion of a 50 MB
// listing by each of its two WebAssembly modules (SIMD and the byte loops),
// the time the page takes to convert it again when a column changes (with
// its display), and the native program on the same listing.  Prints
// figures; tests nothing.
//
// Usage, from the project's root, after building the native program
// (build/) and the page (build-web/), and `npm ci` in web/:
//   node bench/web_bench.mjs [PAGE] [NATIVE_BUILD]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch } from '../web/test/browser.mjs';

const page = resolve(process.argv[2] ?? 'build-web/dirweave.html');
const native = resolve(process.argv[3] ?? 'build');
const RUNS = 9;
const work = mkdtempSync(join(tmpdir(), 'dirweave-web-bench-'));
const listing = join(work, 'BIG.DIR');
const bytes = 50 * 1000 * 1000;
execFileSync(join(native, 'dirweave_listing_gen'), [listing, String(bytes)]);
const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];
const mbs = (ms) => (bytes / 1e6 / (ms / 1000)).toFixed(0);

console.log(`page: ${statSync(page).size} bytes`);
console.log(`listing: ${bytes} bytes (dirweave_listing_gen, realistic), settings 32 34 / 33 34`);
const browser = await launch();
try {
  for (const engine of ['simd', 'plain']) {
    const tab = await browser.context.newPage();
    await tab.goto(pathToFileURL(page).href + (engine === 'plain' ? '?engine=plain' : ''));
    await tab.locator(`body[data-engine=${engine}]`).waitFor();
    await tab.getByLabel('Listing file').setInputFiles(listing);
    await tab.locator('#download:enabled').waitFor({ timeout: 120000 });
    const convert = [];
    const whole = [];
    for (let i = 0; i < RUNS; i++) {
      const [total, ms] = await tab.evaluate(() => {
        const field = document.getElementById('mark');
        field.value = field.value === '32' ? '33' : '32';
        const start = performance.now();
        field.dispatchEvent(new Event('input'));
        return [performance.now() - start, Number(document.getElementById('status').dataset.ms)];
      });
      convert.push(ms);
      whole.push(total);
    }
    console.log(`${engine.padEnd(5)}  conversion ${median(convert).toFixed(1)} ms (${mbs(median(convert))} MB/s), ` +
      `with the display ${median(whole).toFixed(1)} ms (${mbs(median(whole))} MB/s), median of ${RUNS}`);
    await tab.close();
  }
} finally {
  await browser.close();
}
const times = [];
for (let i = 0; i < RUNS; i++) {
  const start = process.hrtime.bigint();
  execFileSync(join(native, 'dirweave'), [listing, join(work, 'BIG.LNG'), '32', '34']);
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
console.log(`native dirweave (whole run, files)  ${median(times).toFixed(1)} ms (${mbs(median(times))} MB/s), median of ${RUNS}`);
rmSync(work, { recursive: true, force: true });
