// The page in headless Firefox (Debian's firefox-esr, driven over WebDriver
// BiDi by puppeteer-core): the same title frame as the desktop game's, and
// after one visit the same start with the network gone.
//
//   node firefox_check.mjs PAGE_DIR REFERENCE_DIR NODE_MODULES_DIR
//
// Exits 77 (skipped) when Firefox cannot be started; 1 when a check fails.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { finish, run, serve, sleep, waitFor } from './browser.mjs';
import { compare, readPpm, screenshot } from './frames.mjs';

const [pageDir, referenceDir, nodeModules] = process.argv.slice(2);
if (!pageDir || !referenceDir || !nodeModules) {
  console.error('usage: node firefox_check.mjs PAGE_DIR REFERENCE_DIR NODE_MODULES_DIR');
  process.exit(2);
}
const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';

const stage = (page) => page.evaluate(() => window.velmora.game._velmora_stage());
const started = (page) => page.waitForFunction(() => window.velmora && window.velmora.game &&
  window.velmora.game._velmora_passes_run() > 0, { timeout: 30000 });

async function main() {
  if (!fs.existsSync(FIREFOX)) {
    console.log(`no Firefox at ${FIREFOX}: skipped`);
    process.exit(77);
  }
  const outDir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-firefox-'));
  const profile = path.join(outDir, 'profile');
  fs.mkdirSync(profile);
  const puppeteer = createRequire(path.join(path.resolve(nodeModules), 'index.js'))('puppeteer-core');
  let browser;
  try {
    browser = await puppeteer.launch({ browser: 'firefox', executablePath: FIREFOX, headless: true,
      userDataDir: profile, timeout: 120000, protocolTimeout: 120000 });
  } catch (e) {
    console.log(`Firefox did not start under puppeteer-core: ${e.message.split('\n')[0]}: skipped`);
    fs.rmSync(outDir, { recursive: true, force: true });
    process.exit(77);
  }
  const server = await serve(pageDir);
  let ok = true;
  const check = (good, what) => {
    console.log((good ? 'ok: ' : 'FAIL: ') + what);
    ok = ok && good;
  };
  try {
    console.log(`browser: ${await browser.version()}`);
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.setViewport({ width: 900, height: 800 });
    await page.goto(`http://127.0.0.1:${server.address().port}/?scale=whole`, { waitUntil: 'load' });
    await started(page);
    await sleep(1000);
    check(compare('title', await screenshot(page, 'title', outDir), readPpm(path.join(referenceDir, 'title.ppm'))),
      'the title is the desktop game\'s');
    // Keys sent over WebDriver BiDi did not reach the game in firefox-esr
    // 153 (Enter left the title as it was), so stage 1 is not compared here.
    // Kept after one visit: the network gone, a reload still starts the game.
    await waitFor(page, 'the service worker to keep the page', () => page.evaluate(async () => {
      if (!navigator.serviceWorker.controller) return false;
      return (await caches.keys()).length === 1 && (await (await caches.open((await caches.keys())[0])).keys()).length > 0;
    }), 60000);
    server.cutNetwork();
    await page.reload({ waitUntil: 'load' });
    await started(page);
    check((await stage(page)) === 0, 'offline reload starts the game at the title');
    check(errors.length === 0, 'no errors in the page ' + errors.join('; '));
  } finally {
    await browser.close();
    server.close();
  }
  finish('firefox check', ok, outDir, profile);
}

run('firefox check', main);
