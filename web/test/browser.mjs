// Debian's Chromium, headless, driven by playwright-core: no browser of
// Playwright's own is downloaded.  Shared by the page's test and its
// benchmark.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

// The Chromium named by DIRWEAVE_CHROMIUM, or the one found on PATH.
export function chromiumPath() {
  const named = process.env.DIRWEAVE_CHROMIUM;
  if (named && !named.endsWith('-NOTFOUND')) return named;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH (apt-get install chromium), nor DIRWEAVE_CHROMIUM');
}

// A browser with a fresh profile; close() ends it and removes the profile.
// Every request it makes is in `requests`.
export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'dirweave-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  // Chromium will not start as root without it; nobody else needs it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    args,
    acceptDownloads: true,
  });
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));
  return {
    context,
    requests,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
