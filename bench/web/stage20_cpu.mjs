// CPU of the page against the desktop game, side by side on one machine: both
// play the committed stage-20 replay at 60 passes per second at the same time,
// and the CPU time their processes use over the same stretch of it is read
// from /proc. Run at once, both see the same load of a shared machine.
//
//   node stage20_cpu.mjs PAGE_DIR REPLAY_WATCH REPO NODE_MODULES_DIR
//
// REPLAY_WATCH is the native velmora-replay-watch (run on SDL's offscreen
// driver with the software renderer); the page runs in headless Chromium with
// software drawing. The page's CPU is given by Chromium process (renderer,
// GPU, the rest). A second round puts a bare page beside the desktop game: a
// 640 x 480 canvas where one 32 x 32 square moves in every animation frame,
// what Chromium costs for any canvas that changes at 60 frames per second.
// A third round runs the page and the bare page at once, without the desktop
// game, for the page's cost against that floor.
// Not a test: bash bench/web/stage20_cpu.sh runs it.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const [pageDir, replayWatch, repo, nodeModules] = process.argv.slice(2).map((a) => path.resolve(a));
const puppeteer = createRequire(path.join(path.resolve(nodeModules), 'index.js'))('puppeteer-core');
const replay = path.join(repo, 'replays', 'stage20.vrp');
const WARM_MS = 3000;      // start-up and the menu passes are left out
const MEASURE_MS = 20000;  // well inside the replay's 29 s
const TICKS = 100;         // USER_HZ of Linux's /proc

const BARE_PAGE = `<!DOCTYPE html><html><body style="margin:0;background:#111">
<canvas id="c" width="640" height="480" style="display:block;margin:8px auto;image-rendering:pixelated"></canvas>
<script>
const ctx = document.getElementById('c').getContext('2d', { alpha: false });
let n = 0;
(function frame() {
  ctx.fillStyle = '#000';
  ctx.fillRect((n % 600), 100, 32, 32);
  ctx.fillStyle = '#8cf';
  ctx.fillRect((++n % 600), 100, 32, 32);
  requestAnimationFrame(frame);
})();
window.velmora = { game: true };
</script></body></html>`;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// User + system ticks of pid and every process below it, by Chromium's
// process kind (its --type; "browser" for the top one and anything else).
function treeTicks(pid) {
  const children = new Map();
  const stats = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = +fields[1];
      const type = /--type=(renderer|gpu-process)/.exec(fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8'));
      stats.set(+entry, { ticks: +fields[11] + +fields[12], kind: type ? type[1] : 'other' });
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(+entry);
    } catch (e) {
      // gone meanwhile
    }
  }
  const kinds = { renderer: 0, 'gpu-process': 0, other: 0 };
  const walk = (p) => {
    const s = stats.get(p);
    if (s) kinds[s.kind] += s.ticks;
    for (const c of children.get(p) || []) walk(c);
  };
  walk(pid);
  return kinds;
}

// Percent of one core by kind over the same stretch for every pid: the
// processes are started and warmed up by the caller.
async function measure(pids) {
  await sleep(WARM_MS);
  const t0 = performance.now();
  const c0 = pids.map(treeTicks);
  await sleep(MEASURE_MS);
  const c1 = pids.map(treeTicks);
  const seconds = (performance.now() - t0) / 1000;
  return c1.map((after, i) => {
    const percent = {};
    for (const kind of Object.keys(after)) percent[kind] = ((after[kind] - c0[i][kind]) / TICKS / seconds) * 100;
    percent.total = percent.renderer + percent['gpu-process'] + percent.other;
    return percent;
  });
}

function startNative() {
  return spawn(replayWatch, [replay], {
    cwd: path.join(repo, 'assets'),
    env: { ...process.env, SDL_VIDEODRIVER: 'offscreen', SDL_RENDER_DRIVER: 'software' },
    stdio: 'ignore',
  });
}

// Opens the page (or the bare page) in a new headless Chromium, then runs
// `measured` with the browser's pid.
async function withPage(bare, measured) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-cpu-'));
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  const server = http.createServer((request, response) => {
    const wanted = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    if (wanted === '/bare.html') return response.writeHead(200, { 'Content-Type': 'text/html' }).end(BARE_PAGE);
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
    // The game's picture at its own size, as the bare page's.
    await tab.goto(`http://127.0.0.1:${server.address().port}/${bare ? 'bare.html' : '?scale=whole'}`);
    await tab.waitForFunction(() => window.velmora && window.velmora.game, { timeout: 10000 });
    if (!bare) await (await tab.$('#watch-file')).uploadFile(replay);
    return await measured(browser.process().pid);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// One round: the desktop game and a page, started together, measured together.
async function round(bare) {
  const child = startNative();
  try {
    return await withPage(bare, (browserPid) => measure([child.pid, browserPid]));
  } finally {
    child.kill();
  }
}

const f = (percent) => `${percent.toFixed(1)}%`;
const shown = (page, desktop) => {
  const drawing = page.renderer + page['gpu-process'];
  return `${f(drawing)} (renderer ${f(page.renderer)}, GPU process ${f(page['gpu-process'])}); ` +
    `${(drawing / desktop.total).toFixed(2)} times the desktop game's; with Chromium's other processes ` +
    `${f(page.total)}, ${(page.total / desktop.total).toFixed(2)} times`;
};
const [desktop, page] = await round(false);
const [desktopBeside, bare] = await round(true);
console.log(`stage 20 replay at 60 passes/s, CPU over ${MEASURE_MS / 1000} s (100% = one core), side by side:`);
console.log(`  desktop game (SDL software renderer, offscreen): ${f(desktop.total)}`);
console.log(`  page in headless Chromium (software drawing):    ${shown(page, desktop)}`);
console.log(`then beside the desktop game again (${f(desktopBeside.total)}):`);
console.log(`  bare page, one 32 x 32 square moved a frame:     ${shown(bare, desktopBeside)}`);
// The goal's own figure: the page against the bare page, both at once in
// browsers of their own, so both see the same load of a shared machine.
// The bare page opens first: the replay starts last, well before its end.
const [pageBeside, bareBeside] = await withPage(true, (barePid) => withPage(false, (pagePid) => measure([pagePid, barePid])));
const drawing = (p) => p.renderer + p['gpu-process'];
console.log('then the page and the bare page side by side:');
console.log(`  page ${f(drawing(pageBeside))} (renderer ${f(pageBeside.renderer)}, GPU process ` +
  `${f(pageBeside['gpu-process'])}), bare page ${f(drawing(bareBeside))} (renderer ${f(bareBeside.renderer)}, ` +
  `GPU process ${f(bareBeside['gpu-process'])}): the page costs ${(drawing(pageBeside) / drawing(bareBeside)).toFixed(2)} ` +
  'times the bare page');
