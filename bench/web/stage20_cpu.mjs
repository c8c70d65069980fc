// CPU of the page against the desktop game, side by side on one machine: both
// play the committed stage-20 replay at 60 passes per second, and the CPU
// time their processes use over the same stretch of it is read from /proc.
//
//   node stage20_cpu.mjs PAGE_DIR REPLAY_WATCH REPO NODE_MODULES_DIR
//
// REPLAY_WATCH is the native velmora-replay-watch (run on SDL's offscreen
// driver with the software renderer); the page runs in headless Chromium with
// software drawing. Not a test: bash bench/web/stage20_cpu.sh runs it.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const [pageDir, replayWatch, repo, nodeModules] = process.argv.slice(2);
const puppeteer = createRequire(path.join(path.resolve(nodeModules), 'index.js'))('puppeteer-core');
const replay = path.join(repo, 'replays', 'stage20.vrp');
const WARM_MS = 3000;      // start-up and the menu passes are left out
const MEASURE_MS = 20000;  // well inside the replay's 29 s
const TICKS = 100;         // USER_HZ of Linux's /proc

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// User + system ticks of pid and every process below it.
function treeTicks(pid) {
  const children = new Map();
  let total = 0;
  const stats = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = +fields[1];
      stats.set(+entry, +fields[11] + +fields[12]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(+entry);
    } catch (e) {
      // gone meanwhile
    }
  }
  const walk = (p) => {
    total += stats.get(p) || 0;
    for (const c of children.get(p) || []) walk(c);
  };
  walk(pid);
  return total;
}

async function measure(pid) {
  await sleep(WARM_MS);
  const t0 = performance.now();
  const c0 = treeTicks(pid);
  await sleep(MEASURE_MS);
  const c1 = treeTicks(pid);
  const seconds = (performance.now() - t0) / 1000;
  return ((c1 - c0) / TICKS / seconds) * 100;  // percent of one core
}

async function native() {
  const child = spawn(replayWatch, [replay], {
    cwd: path.join(repo, 'assets'),
    env: { ...process.env, SDL_VIDEODRIVER: 'offscreen', SDL_RENDER_DRIVER: 'software' },
    stdio: 'ignore',
  });
  const percent = await measure(child.pid);
  child.kill();
  return percent;
}

async function page() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-cpu-'));
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  const server = http.createServer((request, response) => {
    const wanted = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(pageDir, path.normalize(wanted === '/' ? '/index.html' : wanted));
    if (!fs.existsSync(file) || fs.statSync(file).isDirectory()) return response.writeHead(404).end();
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  try {
    const tab = await browser.newPage();
    await tab.setViewport({ width: 900, height: 800, deviceScaleFactor: 1 });
    await tab.goto(`http://127.0.0.1:${server.address().port}/`);
    await tab.waitForFunction(() => window.velmora && window.velmora.game, { timeout: 10000 });
    await (await tab.$('#watch-file')).uploadFile(replay);
    return await measure(browser.process().pid);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

const nativePercent = await native();
const pagePercent = await page();
console.log(`stage 20 replay at 60 passes/s, CPU over ${MEASURE_MS / 1000} s (100% = one core):`);
console.log(`  desktop game (SDL software renderer, offscreen): ${nativePercent.toFixed(1)}%`);
console.log(`  page in headless Chromium (software drawing):    ${pagePercent.toFixed(1)}%`);
console.log(`  ratio page / desktop: ${(pagePercent / nativePercent).toFixed(2)}`);
