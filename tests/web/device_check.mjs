// The page away from a desk, in headless Chromium: kept for play with the
// network gone, replaced by a new build in one reload, played with scripted
// gamepads and with DevTools' touch emulation, and laid out on phones held
// both ways.
//
//   node device_check.mjs PAGE_DIR NODE_MODULES_DIR
//
// Prints what it saw; exits 1 when a check fails.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { finish, run, setUp, sleep, waitFor } from './browser.mjs';

const [pageDir, nodeModules] = process.argv.slice(2);
if (!pageDir || !nodeModules) {
  console.error('usage: node device_check.mjs PAGE_DIR NODE_MODULES_DIR');
  process.exit(2);
}

const stage = (page) => page.evaluate(() => window.velmora.game._velmora_stage());
const passes = (page) => page.evaluate(() => window.velmora.game._velmora_passes_run());

async function started(page) {
  await page.waitForFunction(() => window.velmora && window.velmora.game &&
    window.velmora.game._velmora_passes_run() > 0, { timeout: 15000 });
}

async function reload(page) {
  await page.reload({ waitUntil: 'load' });
  await started(page);
}

// The page's version, from the address it loaded its script with.
const versionOf = (page) => page.evaluate(() =>
  new URL(document.querySelector('script[src^="host.js"]').src).searchParams.get('v'));

// The files behind the page shown: every versioned address it loaded.
const loadedVersions = (page) => page.evaluate(() => [...new Set(performance.getEntriesByType('resource')
  .map((e) => new URL(e.name).searchParams.get('v')).filter((v) => v !== null))]);

// The last finished run the game recorded: its header fields and input lines.
async function lastRun(page) {
  const text = await page.evaluate(() => {
    try {
      return window.velmora.game.FS.readFile('/velmora/records/last.vrp', { encoding: 'utf8' });
    } catch (e) {
      return null;
    }
  });
  assert.ok(text, 'no last.vrp after a finished run');
  const lines = text.split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));
  const at = lines.indexOf('input');
  const header = Object.fromEntries(lines.slice(0, at).map((l) => [l.split(' ')[0], l.slice(l.indexOf(' ') + 1)]));
  return { header, input: lines.slice(at + 1, lines.indexOf('end')) };
}

// True when `want` stands in `lines` as consecutive lines.
function hasRun(lines, want) {
  for (let i = 0; i + want.length <= lines.length; ++i) {
    if (want.every((line, j) => lines[i + j] === line)) return true;
  }
  return false;
}

function check(ok, what) {
  console.log((ok ? 'ok: ' : 'FAIL: ') + what);
  return ok;
}

// After one visit the page starts, shows the title and starts a stage with
// the network gone; a new build served replaces it, all of it, in one reload
// and is what is kept from then on.
async function checkOffline(page, server, newBuildDir) {
  let ok = true;
  const oldVersion = await versionOf(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await waitFor(page, 'the service worker to keep the page', () => page.evaluate(async (v) => {
    if (!navigator.serviceWorker.controller) return false;
    const cache = await caches.open('velmora-' + v);
    return (await cache.keys()).length > 0 && (await caches.keys()).length === 1;
  }, oldVersion), 30000);

  server.cutNetwork();
  await reload(page);
  const offlineStage = await stage(page);
  await page.keyboard.press('Enter', { delay: 100 });
  await waitFor(page, 'a stage offline', async () => (await stage(page)) === 1, 3000);
  const fontOffline = await page.evaluate(() => document.fonts.check('16px VelmoraGothic'));
  ok = check(offlineStage === 0 && (await versionOf(page)) === oldVersion && fontOffline,
    'offline reload shows the title, its text font, and Enter starts stage 1') && ok;
  const fetched = await page.evaluate(() => fetch('not-kept.txt').then(() => 'answered', () => 'failed'));
  ok = check(fetched === 'failed', 'the network is really gone (a file not kept fails)') && ok;
  const address = page.url();
  await page.goto(address + 'index.html?controls=touch', { waitUntil: 'load' });
  await started(page);
  ok = check(await page.evaluate(() => document.body.classList.contains('touch')),
    'offline the page also opens as index.html, with a query (touch controls asked for)') && ok;
  await page.goto(address, { waitUntil: 'load' });
  await started(page);

  // A new build: other files under another version, as the build stamps them.
  fs.cpSync(pageDir, newBuildDir, { recursive: true });
  const newVersion = 'f'.repeat(oldVersion.length);
  for (const name of ['index.html', 'sw.js', 'manifest.webmanifest']) {
    const file = path.join(newBuildDir, name);
    fs.writeFileSync(file, fs.readFileSync(file, 'utf8').replaceAll(oldVersion, newVersion));
  }
  fs.appendFileSync(path.join(newBuildDir, 'host.js'), "\nwindow.velmoraBuild = 'new';\n");
  server.root = newBuildDir;
  server.offline = false;
  await reload(page);
  const shown = { version: await versionOf(page), files: await loadedVersions(page),
    mark: await page.evaluate(() => window.velmoraBuild) };
  console.log(`after one reload with a new build served: ${JSON.stringify(shown)}`);
  ok = check(shown.version === newVersion && shown.mark === 'new' && shown.files.length === 1 &&
    shown.files[0] === newVersion, 'one reload shows the new build, every file of it and none of the old') && ok;

  await waitFor(page, 'the new worker to take over', () => page.evaluate(async (v) =>
    (await caches.keys()).join() === 'velmora-' + v &&
    navigator.serviceWorker.controller !== null &&
    navigator.serviceWorker.controller.scriptURL.endsWith('sw.js'), newVersion), 30000);
  server.cutNetwork();
  await reload(page);
  ok = check((await versionOf(page)) === newVersion && (await page.evaluate(() => window.velmoraBuild)) === 'new',
    'the new build is the one kept: offline it comes back, the old one is gone') && ok;
  server.offline = false;
  return ok;
}

// A stand-in for navigator.getGamepads, installed before the page's scripts:
// the game calls it once a pass, and each call takes the next pass of a
// script fed by the check ([passes, pads] pairs); with the script empty no
// pad holds anything.
function stubGamepads() {
  const feed = { queue: [], calls: 0 };
  window.padFeed = feed;
  const pad = (index, held) => {
    const buttons = Array.from({ length: 17 }, (_, i) => ({ pressed: (held.buttons || []).includes(i), value: 0 }));
    return { index, id: 'scripted pad', connected: true, mapping: held.mapping ?? 'standard', buttons,
      axes: [held.x || 0, held.y || 0, 0, 0], timestamp: feed.calls };
  };
  navigator.getGamepads = () => {
    ++feed.calls;
    const step = feed.queue[0];
    if (!step) return [null, null, null, null];
    if (--step[0] <= 0) feed.queue.shift();
    return [0, 1, 2, 3].map((i) => (step[1][i] ? pad(i, step[1][i]) : null));
  };
}

// Standard-layout button numbers.
const A = 0;
const RB = 5;
const BACK = 8;
const START = 9;
const DPAD_DOWN = 13;
const DPAD_RIGHT = 15;

async function feed(page, steps) {
  await page.evaluate((s) => window.padFeed.queue.push(...s), steps);
  await waitFor(page, 'the pads\' script to be played', () => page.evaluate(() => window.padFeed.queue.length === 0), 10000);
}

const calls = (page) => page.evaluate(() => window.padFeed.calls);

// Scripted pads, fed pass by pass, with the keyboard at the same time: the
// title's cursor, mode and stage number move, Start starts the stage, and the
// recorded run holds exactly the keys the pads and the keyboard held.
async function checkGamepads(page) {
  await page.evaluateOnNewDocument(stubGamepads);
  await reload(page);
  const tap = (pads) => [[3, pads], [3, []]];
  await feed(page, [
    ...tap([{ buttons: [DPAD_DOWN] }]),          // cursor to the mode line
    ...tap([{ buttons: [DPAD_RIGHT] }]),         // practice to speed-run
    ...tap([{ y: -0.9 }]),                       // the stick: back to the stage line
    ...tap([null, { buttons: [DPAD_RIGHT] }]),   // the second pad: stage 2
    ...tap([{ buttons: [START] }]),
  ]);
  await waitFor(page, 'stage 2 from the pads', async () => (await stage(page)) === 2, 3000);

  await page.keyboard.down('ControlLeft');
  const from = await calls(page);
  await waitFor(page, 'the keyboard\'s key to be read', async () => (await calls(page)) > from + 2, 3000);
  await feed(page, [
    [6, [{ buttons: [A] }, { buttons: [DPAD_RIGHT] }]],             // two pads at once: jump and walk
    [30, [{ x: 0.8 }]],                                           // the stick past the dead zone
    [10, [{ x: 0.2, buttons: [RB] }]],                            // inside the dead zone
    [5, [null, { buttons: [RB] }, { mapping: '', buttons: [A] }]], // first pad gone, one of unknown layout
  ]);
  const to = await calls(page);
  await waitFor(page, 'a pass after the script', async () => (await calls(page)) > to + 2, 3000);
  await page.keyboard.up('ControlLeft');
  await feed(page, tap([{ buttons: [BACK] }]));
  await waitFor(page, 'the title from Back', async () => (await stage(page)) === 0, 3000);

  const run = await lastRun(page);
  const want = ['6 Right Z LCtrl', '30 Right LCtrl', '15 LShift LCtrl'];
  console.log(`run from the pads: stage ${run.header.stage} ${run.header.mode}; input ${run.input.join(' | ')}`);
  return check(run.header.stage === '2' && run.header.mode === 'speedrun' && hasRun(run.input, want),
    'pads move the title cursor, start stage 2 and hold their keys pass for pass with the keyboard\'s');
}

// Where the picture and the controls stand, in CSS pixels.
const layout = (page) => page.evaluate(() => {
  const box = (e) => {
    const r = e.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  };
  const controls = {};
  for (const e of document.querySelectorAll('[data-control]')) controls[e.dataset.control] = box(e);
  const canvas = document.getElementById('game');
  return { touch: document.body.classList.contains('touch'), width: innerWidth, height: innerHeight,
    ratio: devicePixelRatio, picture: box(canvas), canvasWidth: canvas.width,
    room: box(document.getElementById('screen')), controls };
});

const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
const inside = (a, w, h) => a.left >= 0 && a.top >= 0 && a.right <= w + 0.01 && a.bottom <= h + 0.01;

// The expected layout: the whole picture and every control on the screen, at
// least 44 x 44 CSS pixels, none over another; upright the controls are
// under the picture, sideways the pad and the menu left of it and the jumps
// right of it; the picture at a whole number of device pixels, or filling its
// room from a canvas of `factor` times its pixels.
function checkLayout(name, l, wholeScale, factor = 1) {
  const problems = [];
  const p = l.picture;
  if (!l.touch) problems.push('no touch layout');
  if (!inside(p, l.width, l.height)) problems.push('picture off the screen');
  if (Math.abs(p.width * 3 - p.height * 4) > 0.5) problems.push('picture not 4:3');
  const scale = (p.width * l.ratio) / 640;
  if (wholeScale !== (Math.abs(scale - Math.round(scale)) < 1e-6 && scale >= 1)) {
    problems.push(`picture at ${scale.toFixed(3)} device pixels a pixel`);
  }
  if (!wholeScale && Math.abs(p.width - l.room.width) > 1 && Math.abs(p.height - l.room.height) > 1) {
    problems.push('picture smaller than its room');
  }
  if (l.canvasWidth !== 640 * factor) problems.push(`canvas ${l.canvasWidth} pixels wide, not ${640 * factor}`);
  const names = Object.keys(l.controls);
  for (const n of names) {
    const c = l.controls[n];
    if (!inside(c, l.width, l.height) || c.width < 44 || c.height < 44) problems.push(n + ' off the screen or too small');
    if (overlap(c, p)) problems.push(n + ' over the picture');
    for (const m of names) if (m < n && overlap(c, l.controls[m])) problems.push(n + ' over ' + m);
  }
  const { pad, jump, retry } = l.controls;
  if (l.height > l.width) {
    if (!names.every((n) => l.controls[n].top >= p.bottom)) problems.push('controls not under the picture');
    if (!(pad.right <= jump.left)) problems.push('pad not left of jump');
  } else if (!(pad.right <= p.left && retry.right <= p.left && jump.left >= p.right)) {
    problems.push('pad and menu not left of the picture, or jump not right of it');
  }
  console.log(`${name}: ${l.width}x${l.height}, picture ${p.width.toFixed(1)}x${p.height.toFixed(1)} at ` +
    `(${p.left.toFixed(1)}, ${p.top.toFixed(1)}) ${problems.length ? '- ' + problems.join('; ') : ''}`);
  return check(problems.length === 0, name + ' layout');
}

const centre = (box, dx = 0) => ({ x: box.left + box.width / 2 + dx * box.width / 2, y: box.top + box.height / 2 });

// Touch screens: two fingers walk and jump at once, retry ends the run; the
// game sees exactly the keys the fingers hold.
async function checkTouch(page, outDir) {
  let ok = true;
  const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  await page.setViewport(phone);
  await reload(page);
  let l = await layout(page);
  await page.screenshot({ path: path.join(outDir, 'phone-upright.png') });
  ok = checkLayout('phone upright', l, false) && ok;
  if (!l.touch) return false;

  const session = await page.createCDPSession();
  const touch = (type, points) => session.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  // Fingers stay put for a number of the game's passes, not of milliseconds:
  // a busy machine may run few passes in a while.
  const hold = async (n) => {
    const from = await passes(page);
    await waitFor(page, n + ' passes', async () => (await passes(page)) >= from + n, 5000);
  };
  const tap = async (name) => {
    await touch('touchStart', [{ ...centre(l.controls[name]), id: 9 }]);
    await hold(3);
    await touch('touchEnd', []);
    await hold(3);
  };
  await tap('start');
  await waitFor(page, 'stage 1 from the Start button', async () => (await stage(page)) === 1, 3000);
  await hold(60);   // the player lands
  const walkAt = { ...centre(l.controls.pad, 0.8), id: 1 };
  const jumpAt = { ...centre(l.controls.jump), id: 2 };
  await touch('touchStart', [walkAt]);
  await hold(10);
  await touch('touchStart', [walkAt, jumpAt]);
  const both = await page.$$eval('[data-control].held, [data-control].held-right', (e) => e.length);
  await hold(8);
  await touch('touchEnd', [jumpAt]);   // the jump finger lifts, the walking one stays
  await hold(20);
  await touch('touchEnd', []);
  await hold(3);
  const before = await lastRun(page);
  await tap('retry');
  await waitFor(page, 'the run ended by Retry', async () =>
    JSON.stringify(await lastRun(page)) !== JSON.stringify(before), 3000);
  const run = await lastRun(page);
  console.log(`run from touches: stage ${run.header.stage}, ${run.header.outcome}; input ${run.input.join(' | ')}`);
  const keys = run.input.map((line) => line.split(' ').slice(1).join(' '));
  const walkJump = keys.indexOf('Right Z');
  ok = check(both === 2 && walkJump > 0 && keys[walkJump - 1] === 'Right' && keys[walkJump + 1] === 'Right' &&
    run.header.stage === '1' && (await stage(page)) === 1,
  'two fingers walk and jump together (Right, Right Z, Right); Retry ends the run and restarts the stage') && ok;

  // The pad's eight directions and its dead centre, as the pad shows them held.
  const pad = l.controls.pad;
  const directions = [[0, 0, ''], [1, 0, 'right'], [1, 1, 'down right'], [0, 1, 'down'], [-1, 1, 'down left'],
    [-1, 0, 'left'], [-1, -1, 'left up'], [0, -1, 'up'], [1, -1, 'right up']];
  const wrong = [];
  for (const [dx, dy, want] of directions) {
    const reach = (0.35 * pad.width) / (Math.hypot(dx, dy) || 1);   // 70% of the way out
    await touch('touchStart', [{ x: pad.left + pad.width / 2 + dx * reach, y: pad.top + pad.height / 2 + dy * reach, id: 3 }]);
    const shown = await page.$eval('[data-control="pad"]', (e) => [...e.classList]
      .filter((c) => c.startsWith('held-')).map((c) => c.slice(5)).sort().join(' '));
    await touch('touchEnd', []);
    if (shown !== want.split(' ').sort().join(' ')) wrong.push(`(${dx}, ${dy}) held "${shown}", not "${want}"`);
  }
  ok = check(wrong.length === 0, 'the pad\'s eight directions and its dead centre ' + wrong.join('; ')) && ok;
  await session.detach();

  await page.setViewport({ ...phone, width: 844, height: 390, isLandscape: true });
  await sleep(300);
  l = await layout(page);
  await page.screenshot({ path: path.join(outDir, 'phone-sideways.png') });
  // Two device pixels a pixel, smoothed up to the room from there.
  ok = checkLayout('phone sideways', l, false, 2) && ok;
  await page.setViewport({ width: 1024, height: 768, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
    isLandscape: true });
  await sleep(300);
  // Two device pixels a pixel would fill less than nine tenths of the room:
  // the picture fits it, crisp at twice its size and smoothed from there.
  ok = checkLayout('tablet sideways', await layout(page), false, 2) && ok;
  return ok;
}

// A page that stays put: on phones held both ways and on a touch screen of a
// desk's size, swipes anywhere and a pinch on the picture leave the page
// unscrolled and unzoomed with the whole picture on screen; every control
// is a fingertip's size; a watched run's verdict shows on the screen beside
// the picture.
async function checkStaysPut(page) {
  const screens = [
    ['phone upright', { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
    ['phone sideways', { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true }],
    // Changing isMobile reloads the page: the large touch screen is a mobile one too.
    ['touch screen 1280x800', { width: 1280, height: 800, deviceScaleFactor: 1, isMobile: true, hasTouch: true, isLandscape: true }],
  ];
  await page.setViewport(screens[0][1]);
  await reload(page);
  const replay = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../replays/stage01.vrp');
  await (await page.$('#watch-file')).uploadFile(replay);
  const verdict = () => page.$eval('#watch-status', (e) => e.textContent);
  await waitFor(page, 'the watched run\'s verdict', async () => /Replay ended/.test(await verdict()), 60000);
  // The verdict on each screen first: a swipe that starts on Title or Retry ends the watch.
  const verdicts = [];
  for (const [, viewport] of screens) {
    await page.setViewport(viewport);
    await sleep(300);
    verdicts.push(await page.evaluate(() => {
      const b = document.getElementById('watch-status').getBoundingClientRect();
      return { box: { left: b.left, top: b.top, right: b.right, bottom: b.bottom },
        text: document.getElementById('watch-status').textContent };
    }));
  }
  let ok = true;
  for (const [name, viewport] of screens) {
    await page.setViewport(viewport);
    await sleep(300);
    const session = await page.createCDPSession();
    const l = await layout(page);
    const shown = verdicts.shift();
    // Swipes up, down and across from a grid of points, More left out (it opens the rest of the page).
    for (const fy of [0.1, 0.35, 0.6, 0.85]) {
      for (const fx of [0.1, 0.5, 0.9]) {
        const x = fx * l.width;
        const y = fy * l.height;
        const opens = await page.evaluate((px, py) => {
          const e = document.elementFromPoint(px, py);
          return Boolean(e && e.closest('[data-control="more"]'));
        }, x, y);
        if (opens) continue;
        for (const [dx, dy] of [[0, -200], [0, 200], [-150, 0]]) {
          await session.send('Input.synthesizeScrollGesture', { x, y, xDistance: dx, yDistance: dy,
            gestureSourceType: 'touch', speed: 3000, repeatCount: 0 });
        }
      }
    }
    const p = l.picture;
    await session.send('Input.synthesizePinchGesture', { x: p.left + p.width / 2, y: p.top + p.height / 2,
      scaleFactor: 2, gestureSourceType: 'touch' });
    await session.detach();
    const after = await page.evaluate(() => {
      const r = (id) => {
        const b = document.getElementById(id).getBoundingClientRect();
        return { left: b.left, top: b.top, right: b.right, bottom: b.bottom };
      };
      return { scrollX, scrollY, top: document.scrollingElement.scrollTop, zoom: visualViewport.scale,
        picture: r('game') };
    });
    const problems = [];
    if (after.scrollX !== 0 || after.scrollY !== 0 || after.top !== 0) problems.push(`scrolled to ${after.scrollX}, ${after.scrollY}`);
    if (after.zoom !== 1) problems.push(`zoomed to ${after.zoom}`);
    if (!inside(after.picture, l.width, l.height)) problems.push('picture off the screen');
    if (!inside(shown.box, l.width, l.height) || !/Replay ended/.test(shown.text)) {
      problems.push(`verdict off the screen: "${shown.text}" at ${JSON.stringify(shown.box)}`);
    }
    if (overlap(shown.box, l.picture)) problems.push('verdict over the picture');
    for (const [n, c] of Object.entries(l.touch ? l.controls : {})) {
      if (c.width < 44 || c.height < 44) problems.push(`${n} ${c.width}x${c.height}`);
    }
    console.log(`${name}: after swipes and a pinch: ${problems.length ? problems.join('; ') : 'scroll 0, zoom 1, ' +
      'picture and verdict on screen'}`);
    ok = check(problems.length === 0, name + ' stays put') && ok;
  }
  await page.keyboard.press('Escape', { delay: 100 });
  return ok;
}

async function main() {
  const { outDir, profile, server, browser } = await setUp('devices', pageDir, nodeModules);
  let ok = true;
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => {
      if (m.type() === 'error' && !server.offline) errors.push(m.text());
    });
    await page.setViewport({ width: 900, height: 800, deviceScaleFactor: 1 });
    await page.goto(`http://127.0.0.1:${server.address().port}/`, { waitUntil: 'load' });
    await started(page);

    const session = await page.createCDPSession();
    const installErrors = (await session.send('Page.getInstallabilityErrors')).installabilityErrors;
    const manifest = await session.send('Page.getAppManifest');
    await session.detach();
    ok = check(installErrors.length === 0 && manifest.errors.length === 0,
      'installable: ' + JSON.stringify(installErrors.map((e) => e.errorId).concat(manifest.errors.map((e) => e.message)))) && ok;

    ok = (await checkOffline(page, server, path.join(outDir, 'new-build'))) && ok;
    ok = (await checkGamepads(page)) && ok;
    ok = (await checkTouch(page, outDir)) && ok;
    ok = (await checkStaysPut(page)) && ok;
    if (errors.length > 0) ok = check(false, 'the page reported errors:\n  ' + errors.join('\n  '));
  } finally {
    await browser.close();
    server.close();
  }
  finish('device check', ok, outDir, profile);
}

run('device check', main);
