// The page in a real browser, used as a person uses it: a listing chosen
// or pasted, the columns typed, the result downloaded; each download is
// compared byte for byte with what the native program writes for the same
// listing and columns, and the page's refusals with the program's
// messages.  No request may leave the page.
//
// Run from the project's root (CTest does, in build-web), with
//   DIRWEAVE_PAGE          the built dirweave.html
//   DIRWEAVE_NATIVE_BUILD  the native build folder (dirweave and
//                          dirweave_listing_gen)
//   DIRWEAVE_CHROMIUM      Chromium, if not the one on PATH
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { launch } from './browser.mjs';

const pagePath = resolve(process.env.DIRWEAVE_PAGE ?? 'build-web/dirweave.html');
const native = resolve(process.env.DIRWEAVE_NATIVE_BUILD ?? 'build');
const program = join(native, 'dirweave');
const generator = join(native, 'dirweave_listing_gen');
const work = mkdtempSync(join(tmpdir(), 'dirweave-page-'));
const pageUrl = pathToFileURL(pagePath).href;

// What the native program writes for `listing` with the column arguments
// as typed, and what it prints.
function nativeRun(listing, mark, text) {
  const out = join(work, 'native.lng');
  rmSync(out, { force: true });
  const run = spawnSync(program, [listing, out, mark, text], { encoding: 'latin1' });
  return {
    status: run.status,
    stdout: run.stdout,
    bytes: run.status === 0 ? readFileSync(out) : null,
  };
}

// The listings: the example, the end-to-end fixtures, and generated ones
// of each shape (many entries, one long entry, one long copied line).
function listings() {
  const files = ['examples/BOARD.DIR', ...['example', 'ctrl_z', 'ends_in_ctrl_z', 'dos_bytes',
    'lf_only', 'no_entries', 'random'].map((name) => `tests/e2e/fixtures/${name}.dir`)];
  for (const [shape, bytes, seed] of [['realistic', 300000, 7], ['entry', 40000, 3], ['line', 5000, 1]]) {
    const file = join(work, `GEN_${shape.toUpperCase()}.DIR`);
    execFileSync(generator, [`--shape=${shape}`, file, String(bytes), String(seed)]);
    files.push(file);
  }
  return files.map((file) => resolve(file));
}

// The columns as typed into the page's fields and given to the program:
// the usual ones, the least, the most, and text read as the program reads
// its arguments ("123" is 12, "340" is 34, " 5" is 5).
const SETTINGS = [['32', '34'], ['2', '3'], ['33', '34'], ['5', '10'], ['123', '340'], [' 5', '+9']];

let browser;
const pageErrors = [];

async function openPage(url = pageUrl) {
  const page = await browser.context.newPage();
  // (A run that plants faults may set a shorter wait.)
  page.setDefaultTimeout(Number(process.env.DIRWEAVE_TEST_WAIT_MS ?? 30000));
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') pageErrors.push(message.text());
  });
  await page.goto(url);
  await page.locator('body[data-engine]').waitFor();
  return page;
}

// The refusal shown, or '' (it is an alert, hidden while empty).
const refusal = (page) => page.locator('#refusal').textContent();

async function setColumns(page, mark, text) {
  await page.getByLabel("Column of the '|'").fill(mark);
  await page.getByLabel('Column of the text').fill(text);
}

async function download(page) {
  const [file] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Download the converted listing' }).click(),
  ]);
  return { name: file.suggestedFilename(), bytes: readFileSync(await file.path()) };
}

function sameBytes(actual, expected, what) {
  if (Buffer.compare(actual, expected) !== 0) {
    let at = 0;
    while (at < actual.length && actual[at] === expected[at]) at++;
    assert.fail(`${what}: ${actual.length} bytes, expected ${expected.length}; they differ from byte ${at}`);
  }
}

before(async () => {
  browser = await launch();
  // Nothing but the page itself: any other request fails, and is seen.
  await browser.context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.split('?')[0] === pageUrl || url.startsWith(served.origin)) return route.continue();
    return route.abort();
  });
});

after(async () => {
  await browser?.close();
  await new Promise((done) => server.close(done));
  rmSync(work, { recursive: true, force: true });
});

// The page from a web server: the only file it has is the page.
const served = { origin: 'http://127.0.0.1:0', requests: [] };
const server = createServer((request, response) => {
  served.requests.push(request.url);
  if (request.url === '/dirweave.html') {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(readFileSync(pagePath));
  } else {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));
served.origin = `http://127.0.0.1:${server.address().port}`;

describe('converts as the program does', () => {
  const files = listings();
  for (const [engine, query] of [['simd', ''], ['plain', '?engine=plain']]) {
    test(`every listing at every setting, ${engine}`, async () => {
      for (const file of files) {
        // (A page of its own for each: Chromium takes only so many
        // downloads from one page.)
        const page = await openPage(pageUrl + query);
        assert.equal(await page.locator('body').getAttribute('data-engine'), engine);
        await page.getByLabel('Listing file').setInputFiles(file);
        for (const [mark, text] of SETTINGS) {
          const expected = nativeRun(file, mark, text);
          assert.equal(expected.status, 0, `${file} ${mark} ${text}`);
          await setColumns(page, mark, text);
          assert.equal(await refusal(page), '');
          const got = await download(page);
          assert.equal(got.name, basename(file));
          sameBytes(got.bytes, expected.bytes, `${basename(file)} ${mark} ${text} (${engine})`);
        }
        await page.close();
      }
    });
  }

  test('from a web server, with a file changed for another', async () => {
    const page = await openPage(`${served.origin}/dirweave.html`);
    for (const file of [files[0], files[1], files[0]]) {
      await page.getByLabel('Listing file').setInputFiles(file);
      await setColumns(page, '5', '10');
      const got = await download(page);
      assert.equal(got.name, basename(file));
      sameBytes(got.bytes, nativeRun(file, '5', '10').bytes, basename(file));
    }
    await page.close();
    assert.deepEqual(served.requests, ['/dirweave.html']);
  });
});

describe('refuses the columns the program refuses', () => {
  // Each with the program's own message.
  const REFUSED = [['1', '34'], ['34', '34'], ['2', '35'], ['x', '34'], ['33', '32'],
    ['-5', '10'], ['32', ''], ['12', '999']];
  test('the message, no download, and back once the columns are taken', async () => {
    const page = await openPage();
    const listing = resolve('examples/BOARD.DIR');
    await page.getByLabel('Listing file').setInputFiles(listing);
    const button = page.getByRole('button', { name: 'Download the converted listing' });
    for (const [mark, text] of REFUSED) {
      const run = nativeRun(listing, mark, text);
      assert.equal(run.status, 1, `${mark} ${text}`);
      const message = run.stdout.split('\n').find((line) => line.startsWith('ERROR:'));
      await setColumns(page, mark, text);
      assert.equal(await refusal(page), message, `${mark} ${text}`);
      assert.equal(await button.isDisabled(), true, `${mark} ${text}`);
      assert.equal(await page.getByRole('status').textContent(), 'Not converted: the columns are refused.');
      assert.equal(await page.locator('#after').textContent(), '');
    }
    await setColumns(page, '32', '34');
    assert.equal(await refusal(page), '');
    sameBytes((await download(page)).bytes, nativeRun(listing, '32', '34').bytes, 'after a refusal');
    await page.close();
  });

  test('before any listing, the message alone', async () => {
    const page = await openPage();
    await setColumns(page, '1', '34');
    assert.match(await refusal(page), /^ERROR: '\|' position is 1 or less/);
    await page.close();
  });
});

describe('a pasted listing', () => {
  test('converted as the same bytes in a file, code page 437 for its characters', async () => {
    const page = await openPage();
    // Characters of code page 437 (é 0x82, ░ 0xB0, ▒ 0xB1, ─ 0xC4, ☺ 0x01)
    // become their bytes; one it lacks (€) becomes '?'.
    const entry = 'CAFE.ZIP        12345  01-02-93  Caf\u00e9 menus \u2591\u2592 \u2500\u263a\u20ac';
    const text = readFileSync('examples/BOARD.DIR', 'latin1').replace(/\r/g, '') +
      entry + '\n                               | more text\n';
    const bytes = Buffer.concat([readFileSync('examples/BOARD.DIR'), Buffer.from(
      'CAFE.ZIP        12345  01-02-93  Caf\x82 menus \xb0\xb1 \xc4\x01?\r\n' +
      '                               | more text\r\n', 'latin1')]);
    const file = join(work, 'pasted.dir');
    writeFileSync(file, bytes);
    await page.getByLabel('Or paste a listing').fill(text);
    for (const [mark, textColumn] of [['32', '34'], ['2', '3']]) {
      await setColumns(page, mark, textColumn);
      const got = await download(page);
      assert.equal(got.name, 'LISTING');
      sameBytes(got.bytes, nativeRun(file, mark, textColumn).bytes, `pasted ${mark} ${textColumn}`);
    }
    await page.close();
  });
});

describe('a dropped listing', () => {
  test('converted, under its name', async () => {
    const page = await openPage();
    const listing = readFileSync('examples/BOARD.DIR');
    await page.evaluate((bytes) => {
      const files = new DataTransfer();
      files.items.add(new File([new Uint8Array(bytes)], 'DIR1'));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
    }, [...listing]);
    await page.locator('#download:enabled').waitFor();
    const got = await download(page);
    assert.equal(got.name, 'DIR1');
    sameBytes(got.bytes, nativeRun(resolve('examples/BOARD.DIR'), '32', '34').bytes, 'dropped');
    await page.close();
  });
});

describe('shows the listing as a DOS screen does', () => {
  test('code page 437, the long lines, the ruler, before and after', async () => {
    const page = await openPage();
    // A copied line of every byte but the line ends and Ctrl-Z, then an
    // entry with a word too long to end before column 79.
    const every = [];
    for (let i = 0; i < 256; i++) if (i !== 10 && i !== 13 && i !== 26) every.push(i);
    const word = 'x'.repeat(60);
    const file = join(work, 'SCREEN.DIR');
    // (The second line: 78 columns of text and spaces after them, which
    // do not make it long; the third, 79 columns, which does.)
    writeFileSync(file, Buffer.concat([Buffer.from(every), Buffer.from(
      `\r\n${'y'.repeat(78)}   \r\n${'z'.repeat(79)}\r\nLONG.ZIP         1234  01-02-93  short\r\n` +
      `                               | ${word}\r\n`, 'latin1')]));
    await page.getByLabel('Listing file').setInputFiles(file);
    await setColumns(page, '32', '34');
    const lines = (await page.locator('#after').textContent()).split('\n');
    const screen = [...lines[0]];
    assert.equal(screen.length, every.length);
    for (const [byte, shown] of [[0, '\u00a0'], [1, '☺'], [9, '○'], [32, ' '], [65, 'A'], [127, '⌂'],
      [128, 'Ç'], [130, 'é'], [176, '░'], [196, '─'], [219, '█'], [225, 'ß'], [254, '■'], [255, '\u00a0']]) {
      assert.equal(screen[every.indexOf(byte)], shown, `byte ${byte}`);
    }
    // The converted entry: "short" and the word do not fit on one line of
    // 78 columns, so the word starts the next line at column 34 and runs
    // past column 78.
    assert.equal(lines[1], `${'y'.repeat(78)}   `);
    assert.equal(lines[2], 'z'.repeat(79));
    assert.equal(lines[3], 'LONG.ZIP         1234  01-02-93  short ');
    assert.equal(lines[4], `${' '.repeat(31)}| ${word} `);
    const past = page.locator('#after .past');
    assert.deepEqual(await past.allTextContents(), [screen.slice(78).join(''), 'z', `${word.slice(78 - 33)} `]);
    assert.match(await page.getByRole('status').textContent(), /3 lines run past column 78/);
    // The ruler: column 79 marked, the tens numbered.
    const ruler = await page.locator('.after .ruler').textContent();
    assert.equal(ruler.length, 80);
    assert.equal(ruler[78], 'v');
    assert.equal(ruler.slice(0, 10), '....+....1');
    // After alone, then before and after; the before view is the listing.
    assert.equal(await page.locator('#before').isVisible(), false);
    await page.getByLabel('Before and after').check();
    assert.equal(await page.locator('#before').isVisible(), true);
    assert.equal(await page.locator('#after').isVisible(), true);
    assert.equal((await page.locator('#before').textContent()).split('\n')[4],
      `${' '.repeat(31)}| ${word}`);
    await page.getByLabel('Before', { exact: true }).check();
    assert.equal(await page.locator('#after').isVisible(), false);
    await page.close();
  });
});

describe('stays on the page', () => {
  test('no request but for the page itself, and no error', () => {
    const others = browser.requests.filter((url) =>
      url.split('?')[0] !== pageUrl && url !== `${served.origin}/dirweave.html` && !url.startsWith('blob:'));
    assert.deepEqual(others, []);
    assert.ok(browser.requests.includes(pageUrl));
    assert.deepEqual(pageErrors, []);
  });
});
