// The page in headless Chromium, as a player meets it: served from a local
// server, loaded, its clock read against wall time, keys pressed, and its
// frames compared with the desktop game's software-rendered frames.
//
//   node page_check.mjs PAGE_DIR REFERENCE_DIR NODE_MODULES_DIR
//
// REFERENCE_DIR holds title.ppm and stage1.ppm (velmora_frames write). Prints
// what it measured; exits 1 on the first check that fails.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { finish, run, setUp, sleep, waitFor } from './browser.mjs';
import { compare, readPpm, screenshot } from './frames.mjs';

const [pageDir, referenceDir, nodeModules] = process.argv.slice(2);
if (!pageDir || !referenceDir || !nodeModules) {
  console.error('usage: node page_check.mjs PAGE_DIR REFERENCE_DIR NODE_MODULES_DIR');
  process.exit(2);
}

const passes = (page) => page.evaluate(() => window.velmora.game._velmora_passes_run());
const stage = (page) => page.evaluate(() => window.velmora.game._velmora_stage());

// Passes per second over a stretch of wall time, read in the page, with the
// longest gap between the browser's animation frames meanwhile.
async function passRate(page, ms) {
  return page.evaluate(async (ms) => {
    const game = window.velmora.game;
    let last = null;
    let longestGap = 0;
    let watching = true;
    const tick = (t) => {
      if (last !== null) longestGap = Math.max(longestGap, t - last);
      last = t;
      if (watching) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    const t0 = performance.now();
    const p0 = game._velmora_passes_run();
    await new Promise((resolve) => setTimeout(resolve, ms));
    const p1 = game._velmora_passes_run();
    const rate = ((p1 - p0) * 1000) / (performance.now() - t0);
    watching = false;
    return { rate, longestGap };
  }, ms);
}

const STORAGE_KEY = 'velmora.save.dat';
const storedSave = (page) => page.evaluate((key) => localStorage.getItem(key), STORAGE_KEY);

// Uploading save.dat stores the same 168 bytes, which the next visit hands to
// the game; a file of another size is refused and changes nothing.
async function checkSaves(page, outDir) {
  const times = new Float64Array(21);
  times[1] = 12.3;
  times[20] = 29.2;
  const bytes = Buffer.from(times.buffer);
  const good = path.join(outDir, 'save.dat');
  const bad = path.join(outDir, 'short.dat');
  fs.writeFileSync(good, bytes);
  fs.writeFileSync(bad, bytes.subarray(0, 100));
  const status = () => page.$eval('#save-status', (e) => e.textContent);

  // Damaged storage is reported and not handed to the game.
  await page.evaluate((key) => localStorage.setItem(key, 'not a save'), STORAGE_KEY);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.velmora && window.velmora.game, { timeout: 10000 });
  const noFile = await page.evaluate(() => !window.velmora.game.FS.analyzePath('/velmora/save.dat').exists);
  console.log(`damaged storage: ${await status()}`);
  let ok = noFile && /damaged/.test(await status());

  // An upload shows what it would change, stage by stage, and changes
  // nothing until the player agrees; values that are no numbers are no times.
  const changes = () => page.$$eval('#save-changes li', (items) => items.map((item) => item.textContent));
  const asking = () => page.$eval('#save-confirm', (e) => !e.hidden);
  const nan = new Float64Array(21).fill(NaN);
  nan[2] = 7.5;
  const untouched = await storedSave(page);
  const odd = path.join(outDir, 'odd.dat');
  fs.writeFileSync(odd, Buffer.from(nan.buffer));
  await (await page.$('#save-upload')).uploadFile(odd);
  await waitFor(page, 'the question for odd.dat', asking, 3000);
  const oddChanges = await changes();
  const question = await page.$eval('#save-question', (e) => e.textContent);
  console.log(`upload of a file of no numbers asks first: ${question} ${oddChanges.join('; ')}`);
  ok = ok && /19 of its values are no numbers/.test(question) && oddChanges.join('; ') === 'Stage 02: -.- → 7.5' &&
    (await storedSave(page)) === untouched;
  await page.click('#save-keep');
  await waitFor(page, 'the upload declined', async () => /kept/.test(await status()), 3000);
  ok = ok && !(await asking()) && (await storedSave(page)) === untouched;

  await (await page.$('#save-upload')).uploadFile(good);
  await waitFor(page, 'the question for save.dat', asking, 3000);
  const goodChanges = await changes();
  console.log(`upload asks first: ${goodChanges.join('; ')}`);
  ok = ok && goodChanges.join('; ') === 'Stage 01: -.- → 12.3; Stage 20: -.- → 29.2' &&
    (await storedSave(page)) === untouched;
  await page.click('#save-replace');
  await waitFor(page, 'the save upload', async () => /loaded/.test(await status()), 3000);
  const stored = await storedSave(page);
  ok = ok && stored === bytes.toString('base64');
  console.log(`save upload: ${await status()}`);
  if (!ok) console.log('FAIL: an upload replaced the times without asking, or asked wrongly');

  await (await page.$('#save-upload')).uploadFile(bad);
  await waitFor(page, 'the refusal', async () => /100 bytes/.test(await status()), 3000);
  console.log(`short save upload: ${await status()}`);
  ok = ok && (await storedSave(page)) === stored;

  // A huge file is refused by its size before any of it is read.
  const huge = path.join(outDir, 'huge.dat');
  fs.writeFileSync(huge, '');
  fs.truncateSync(huge, 1024 * 1024 * 1024);
  await page.evaluate(() => {
    window.velmoraReads = 0;
    const read = FileReader.prototype.readAsArrayBuffer;
    FileReader.prototype.readAsArrayBuffer = function (...args) {
      ++window.velmoraReads;
      return read.apply(this, args);
    };
  });
  await (await page.$('#save-upload')).uploadFile(huge);
  await waitFor(page, 'the refusal by size', async () => /1073741824 bytes/.test(await status()), 3000);
  const reads = await page.evaluate(() => window.velmoraReads);
  console.log(`1 GiB save upload: ${await status()} (${reads} files read)`);
  fs.rmSync(huge);
  if (reads !== 0) console.log('FAIL: the huge upload was read before its size refused it');
  ok = ok && reads === 0 && (await storedSave(page)) === stored;

  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.velmora && window.velmora.game, { timeout: 10000 });
  const inGame = await page.evaluate(() => Array.from(window.velmora.game.FS.readFile('/velmora/save.dat')));
  ok = ok && Buffer.from(inGame).equals(bytes);
  if (!ok) console.log('FAIL: save.dat did not go through the browser storage byte for byte');
  return ok;
}

// A committed replay watched in the page ends as its header says, and its
// clear is not stored as the player's best time.
async function checkWatch(page) {
  const before = await storedSave(page);
  const replay = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../replays/stage01.vrp');
  await (await page.$('#watch-file')).uploadFile(replay);
  const status = () => page.$eval('#watch-status', (e) => e.textContent);
  // While the run plays, the line beside the picture moves on a few times a
  // second, not in every frame: laying its text out again costs the page more
  // than the picture. Counted over one second of play.
  await waitFor(page, 'the replay to play', async () => /^Watching/.test(await status()), 10000);
  const lines = await page.evaluate(() => new Promise((resolve) => {
    const seen = [];
    const observer = new MutationObserver(() => seen.push(document.getElementById('watch-clock').textContent));
    observer.observe(document.getElementById('watch-clock'), { childList: true, characterData: true, subtree: true });
    setTimeout(() => {
      observer.disconnect();
      resolve(seen);
    }, 1000);
  }));
  console.log(`watch line: ${lines.length} changes in 1 s of play, the last ${lines[lines.length - 1]}`);
  const lineOk = lines.length >= 2 && lines.length <= 15 && new Set(lines).size === lines.length;
  if (!lineOk) console.log('FAIL: the watch line does not move on, or changes in every frame');
  await waitFor(page, 'the replay to end', async () => /Replay ended/.test(await status()), 30000);
  const text = await status();
  console.log(`watch: ${text}`);
  let ok = lineOk && /cleared after 540 passes.*OK/.test(text) && (await page.title()) === 'Velmora - replay';
  await page.keyboard.press('Escape', { delay: 100 });
  await waitFor(page, 'the title after the replay', async () => (await stage(page)) === 0, 3000);
  ok = ok && (await storedSave(page)) === before && (await page.title()) === 'Velmora';
  if (!ok) console.log('FAIL: the watched replay did not end as its header says, or its time was stored');
  return ok;
}

// The watch keys of velmora-replay-watch: pausing holds the pass; a second
// forward by Right lands on the state of sixty single steps; Left plays again
// from the start; the speed runs 1/4x to 8x; the line beside the picture
// tells pass, time and speed; the end gives the verdict.
async function checkWatchControls(page) {
  const replay = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../replays/stage01.vrp');
  await (await page.$('#watch-file')).uploadFile(replay);
  const status = () => page.$eval('#watch-status', (e) => e.textContent);
  await waitFor(page, 'the replay to play', async () => /^Watching/.test(await status()), 10000);
  const game = (name) => page.evaluate((n) => {
    const g = window.velmora.game;
    return n === 'hash' ? g.UTF8ToString(g._velmora_watch_hash()) : g._velmora_watch_pass();
  }, name);
  const line = () => page.$eval('#watch-clock', (e) => e.textContent);
  // A key is held until the watch has taken it, then let go until two passes
  // have run: the game sees a release only in a pass, and an animation frame
  // may come with none (a loaded machine may also draw fewer frames than a
  // quick press lasts).
  const passesRun = () => page.evaluate(() => window.velmora.game._velmora_passes_run());
  const key = async (name, taken) => {
    await page.keyboard.down(name);
    await waitFor(page, name + ' to be taken', taken, 5000).catch(() => {});
    await page.keyboard.up(name);
    const from = await passesRun();
    await waitFor(page, 'two passes after letting go of ' + name, async () => (await passesRun()) >= from + 2, 5000);
  };
  const atPass = (n) => async () => (await game('pass')) === n;
  const lineSays = (pattern) => async () => pattern.test(await line());
  let ok = true;
  const expect = (what, good) => {
    if (!good) console.log('FAIL: watch controls: ' + what);
    ok = ok && good;
  };

  // Paused at pass 0 there would be no pass to step back to.
  await waitFor(page, 'the watch to play some passes', async () => (await game('pass')) >= 10, 10000);
  await key('Space', lineSays(/paused/));
  const paused = await game('pass');
  await sleep(300);
  expect('Space does not pause', (await game('pass')) === paused && /paused/.test(await line()));
  await key('Period', atPass(paused + 1));
  expect('. is not one pass forward', (await game('pass')) === paused + 1);
  await key('Comma', atPass(paused));
  await key('Comma', atPass(paused - 1));
  const back = await game('pass');
  expect(`, is not one pass back (paused at ${paused}, now ${back})`, back === paused - 1);
  await key('Home', atPass(0));
  expect('Home does not go back to the start', (await game('pass')) === 0);
  await key('ArrowRight', atPass(60));
  const second = await game('hash');
  expect('Right is not a second forward', (await game('pass')) === 60);
  await key('Home', atPass(0));
  for (let i = 1; i <= 60; ++i) await key('Period', atPass(i));
  expect('sixty steps do not land where Right did', (await game('pass')) === 60 && (await game('hash')) === second);
  await key('ArrowRight', atPass(120));
  await key('ArrowRight', atPass(180));
  await key('ArrowLeft', atPass(120));
  expect('Left is not a second back', (await game('pass')) === 120);
  await key('ArrowLeft', atPass(60));
  expect('playing again from the start does not land on the first second', (await game('hash')) === second);
  for (const speed of [/ 1\/2x/, / 1\/4x/, / 1\/4x/]) await key('Minus', lineSays(speed));
  expect('- does not slow to 1/4x', / 1\/4x/.test(await line()));
  for (const speed of [/ 1\/2x/, / 1x/, / 2x/, / 4x/, / 8x/, / 8x/]) await key('Equal', lineSays(speed));
  expect('+ does not speed to 8x', / 8x/.test(await line()));
  console.log(`watch line while paused at 8x: ${await line()}`);
  await key('Space', lineSays(/8x$/m));
  await waitFor(page, 'the replay to end at 8x', async () => /Replay ended/.test(await status()), 10000);
  const shown = await line();
  console.log(`watch end: ${shown}; ${await status()}`);
  // The run's timed passes as its header counts them, then the replay's own
  // with the title passes before the run named.
  const [done, total] = (/^pass (\d+)\/(\d+)/.exec(shown) || []).slice(1).map(Number);
  const [played, passes, title] = (/^replay pass (\d+)\/(\d+): (\d+) title passes/m.exec(shown) || [])
    .slice(1).map(Number);
  expect('the end is not the last pass or has no verdict', done === 540 && total === 540 && played === passes &&
    title > 0 && passes >= 540 + title && /cleared after 540 passes.*OK/.test(await status()));
  // Stepping past the end stays at the end; a step back leaves it again.
  await key('Period', lineSays(/paused/));
  expect('a step past the end moved', (await game('pass')) === passes);
  await key('Comma', atPass(passes - 1));
  expect('a step back from the end did not leave it', (await game('pass')) === passes - 1);
  await page.keyboard.press('Escape', { delay: 100 });
  await waitFor(page, 'the title after the replay', async () => (await stage(page)) === 0, 3000);
  await sleep(400);
  expect('the watch line stays after the replay', await page.$eval('#watch-view', (e) => e.hidden));
  return ok;
}

// A long but valid replay (4,000,000 lines, 24 MB) is watched in memory of
// at most twice its size: read in pieces, held as runs, played run by run.
async function checkLongWatch(page, outDir) {
  const file = path.join(outDir, 'long.vrp');
  const out = fs.openSync(file, 'w');
  fs.writeSync(out, 'format 1\nstage 1\nmode practice\noutcome running\npasses 0\nhash 0\ninput\n');
  const block = '1 Right\n1 -\n'.repeat(10000);
  for (let i = 0; i < 200; ++i) fs.writeSync(out, block);
  fs.writeSync(out, 'end\n');
  fs.closeSync(out);
  const size = fs.statSync(file).size;
  const memory = () => page.evaluate(() => window.velmora.game._velmora_memory_bytes());
  const before = await memory();
  await (await page.$('#watch-file')).uploadFile(file);
  const status = () => page.$eval('#watch-status', (e) => e.textContent);
  await waitFor(page, 'the long replay to play', async () => /^Watching long.vrp/.test(await status()), 60000);
  await sleep(500);
  const playing = await page.evaluate(() => window.velmora.game._velmora_watch_pass());
  const grown = (await memory()) - before;
  console.log(`watching a ${(size / 1e6).toFixed(1)} MB replay of 4,000,007 lines: the game's memory grew by ` +
    `${(grown / 1e6).toFixed(1)} MB (${(grown / size).toFixed(2)} times the file); pass ${playing} after 0.5 s`);
  await page.click('#watch-stop');
  await waitFor(page, 'the title after the long replay', async () => (await stage(page)) === 0, 3000);
  if (grown > 2 * size || playing <= 0) {
    console.log('FAIL: watching the replay took more than twice its size, or it did not play');
    return false;
  }
  return true;
}

// G shows the ghost of the stage's record (stage01.vrp, stored by the clear
// above) beside the player, waiting for the player's clock; the choice is
// kept through a reload; G again hides it.
async function checkGhost(page) {
  const ghostX = () => page.evaluate(() => window.velmora.game._velmora_ghost_x());
  const shown = () => page.evaluate(() => window.velmora.game._velmora_ghost_shown());
  const stored = () => page.evaluate(() => localStorage.getItem('velmora.ghost'));
  const reload = async () => {
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => window.velmora && window.velmora.game &&
      window.velmora.game._velmora_passes_run() > 0, { timeout: 10000 });
  };
  await reload();  // the storage as a browser has it (the check above made it full)
  let ok = (await shown()) === 0 && (await stored()) === null;
  await page.keyboard.press('KeyG', { delay: 100 });
  await waitFor(page, 'the ghost shown', async () => (await shown()) === 1, 3000);
  ok = ok && (await stored()) === 'on';
  // G says what it did beside the picture, for about a second.
  const note = () => page.$eval('#ghost-note', (e) => e.textContent);
  const said = await note();
  console.log(`ghost note: ${said}`);
  ok = ok && /^Ghost: on — best \d+\.\d$/.test(said);
  await waitFor(page, 'the ghost note to clear', async () => (await note()) === '', 3000);
  await reload();
  const kept = (await shown()) === 1;
  await page.keyboard.press('Enter', { delay: 100 });
  await waitFor(page, 'stage 1', async () => (await stage(page)) === 1, 3000);
  // The ghost waits at its first move until the player's clock starts.
  const start = await ghostX();
  await sleep(1000);
  const waited = await ghostX();
  await page.keyboard.down('ArrowRight');
  await sleep(700);
  await page.keyboard.up('ArrowRight');
  const raced = await ghostX();
  console.log(`ghost: kept through a reload ${kept}; at x ${start} as the stage began, at x ${waited} a second ` +
    `later with the player standing, at x ${raced} after the player walked`);
  ok = ok && kept && start >= 0 && waited === start && raced !== start;
  await page.keyboard.press('KeyG', { delay: 100 });
  await waitFor(page, 'the ghost hidden', async () => (await shown()) === 0, 3000);
  ok = ok && (await ghostX()) === -1 && (await stored()) === 'off';
  await page.keyboard.press('F2', { delay: 100 });
  await waitFor(page, 'the title after the ghost', async () => (await stage(page)) === 0, 3000);
  if (!ok) console.log('FAIL: G did not show the stage record\'s ghost, keep the choice, or hide it');
  return ok;
}

const records = (page) => page.$$eval('#records li', (items) => items.map((item) => item.dataset.name));
const recordButton = (page, name, kind) => page.$(`#records li[data-name="${name}"] .record-${kind}`);

// What the desktop test compares between a recorded clear and the committed
// route: the header's stage, mode, outcome, passes and hash, and the number of
// input passes.
function replaySummary(text) {
  const fields = {};
  let inputPasses = 0;
  let inInput = false;
  for (const line of text.split('\n')) {
    if (line.startsWith('#') || line === '') continue;
    if (line === 'input') inInput = true;
    else if (line === 'end') inInput = false;
    else if (inInput) inputPasses += Number(line.split(' ')[0]);
    else fields[line.split(' ')[0]] = line.slice(line.indexOf(' ') + 1);
  }
  const { stage, mode, outcome, passes, hash } = fields;
  return JSON.stringify({ stage, mode, outcome, passes, hash, inputPasses });
}

// The file the page's download button for `name` saves.
async function downloadRecord(page, name, dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir);
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  await (await recordButton(page, name, 'download')).click();
  const file = path.join(dir, name);
  await waitFor(page, 'the download of ' + name, async () => fs.existsSync(file) && fs.statSync(file).size > 0, 5000);
  return fs.readFileSync(file, 'utf8');
}

// The player's record of the clear below: offered for download as the route
// it replays, kept through a reload, and proven when watched.
async function checkRecord(page, route, outDir) {
  await waitFor(page, 'stage01.vrp among the records', async () => (await records(page)).includes('stage01.vrp'), 3000);
  const text = await downloadRecord(page, 'stage01.vrp', path.join(outDir, 'downloads'));
  console.log(`records offered: ${(await records(page)).join(', ')}; stage01.vrp ${replaySummary(text)}`);
  let ok = replaySummary(text) === replaySummary(route) && (await records(page)).includes('last.vrp');
  if (!ok) console.log('FAIL: the record is not the route it replays, or last.vrp is missing:\n' + text);

  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.velmora && window.velmora.game, { timeout: 10000 });
  const kept = await page.evaluate(() => {
    try {
      return window.velmora.game.FS.readFile('/velmora/records/stage01.vrp', { encoding: 'utf8' });
    } catch (e) {
      return null;
    }
  });
  if (kept !== text) {
    console.log('FAIL: the record did not come back after a reload');
    ok = false;
  }
  await (await recordButton(page, 'stage01.vrp', 'watch')).click();
  const status = () => page.$eval('#watch-status', (e) => e.textContent);
  await waitFor(page, 'the record to end', async () => /Replay ended/.test(await status()), 30000);
  console.log(`watching the stored record: ${await status()}`);
  if (!/cleared after 540 passes.*OK/.test(await status())) {
    console.log('FAIL: the stored record does not prove its clear');
    ok = false;
  }
  await page.keyboard.press('Escape', { delay: 100 });
  await waitFor(page, 'the title after the record', async () => (await stage(page)) === 0, 3000);

  // A full storage costs the record nothing in this visit: one line says so.
  const full = await page.evaluate(() => {
    Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
    window.velmora.host.recorded('last.vrp');
    return document.getElementById('records-status').textContent;
  });
  console.log(`storage full: ${full}`);
  if (!/full or unavailable/.test(full) || !(await records(page)).includes('last.vrp')) {
    console.log('FAIL: a full storage was not said, or the record was lost');
    ok = false;
  }
  return ok;
}

// A speed-run clear played as the player's own keys is stored: the game
// writes save.dat and the page keeps its new bytes in the browser's storage,
// and its record beside them.
async function checkClearIsStored(page, outDir) {
  const replay = fs.readFileSync(path.resolve(path.dirname(new URL(import.meta.url).pathname),
    '../../replays/stage01.vrp'), 'utf8');
  if ((await records(page)).includes('stage01.vrp')) {
    console.log('FAIL: a watched replay left a record as the player\'s');
    return false;
  }
  const error = await page.evaluate((text) => {
    const game = window.velmora.game;
    const size = game.lengthBytesUTF8(text) + 1;
    const pointer = game._malloc(size);
    game.stringToUTF8(text, pointer, size);
    const result = game.UTF8ToString(game._velmora_check_play(pointer));
    game._free(pointer);
    return result;
  }, replay);
  assert.equal(error, '');
  const best = async () => {
    const text = await storedSave(page);
    return text === null ? null : new Float64Array(new Uint8Array(Buffer.from(text, 'base64')).buffer);
  };
  await waitFor(page, 'the stored best time', async () => {
    const times = await best();
    return times !== null && times[1] === 9.0;
  }, 30000);
  const times = await best();
  console.log(`speed-run clear of stage 1 stored: best times of stages 1 and 20 now ${times[1]} and ${times[20]}`);
  await page.evaluate(() => window.velmora.game._velmora_stop_watching());
  if (times.length !== 21 || times[20] !== 29.2) {
    console.log('FAIL: the stored table lost the other stages');
    return false;
  }
  return checkRecord(page, replay, outDir);
}

const replayText = (stage) => fs.readFileSync(path.resolve(path.dirname(new URL(import.meta.url).pathname),
  `../../replays/stage${String(stage).padStart(2, '0')}.vrp`), 'utf8');

// A replay's keys played as the player's own, so its clear is stored as theirs.
async function playAsPlayer(page, text) {
  const error = await page.evaluate((replay) => {
    const game = window.velmora.game;
    const size = game.lengthBytesUTF8(replay) + 1;
    const pointer = game._malloc(size);
    game.stringToUTF8(replay, pointer, size);
    const result = game.UTF8ToString(game._velmora_check_play(pointer));
    game._free(pointer);
    return result;
  }, text);
  assert.equal(error, '');
}

const timesIn = (bytes) => Array.from(new Float64Array(new Uint8Array(bytes).buffer));
const storedTimes = async (page) => {
  const text = await storedSave(page);
  return text === null ? [] : timesIn(Buffer.from(text, 'base64'));
};
const gameTimes = (page) => page.evaluate(() => Array.from(window.velmora.game.FS.readFile('/velmora/save.dat')))
  .then(timesIn);

// The page in two tabs, each a copy of the game that loaded the same times:
// a clear stored in one shows in the other, and neither tab's save undoes
// what the other stored.
async function checkTwoTabs(first, browser, url) {
  await first.reload({ waitUntil: 'load' });  // the storage as it is, not as an earlier check made it fail
  await first.waitForFunction(() => window.velmora && window.velmora.game, { timeout: 10000 });
  const second = await browser.newPage();
  await second.goto(url, { waitUntil: 'load' });
  await second.waitForFunction(() => window.velmora && window.velmora.game, { timeout: 10000 });
  const before = await storedTimes(first);
  await playAsPlayer(second, replayText(2));
  await waitFor(second, 'stage 2 stored by the second tab', async () => (await storedTimes(second))[2] === 755 / 60, 60000);
  await waitFor(first, 'the first tab to take in stage 2', async () => (await gameTimes(first))[2] === 755 / 60, 3000)
    .catch(() => {});
  const takenIn = (await gameTimes(first))[2];
  await second.evaluate(() => window.velmora.game._velmora_stop_watching());
  await second.close();
  await first.bringToFront();
  await playAsPlayer(first, replayText(7));
  await waitFor(first, 'stage 7 stored by the first tab', async () => (await storedTimes(first))[7] === 542 / 60, 60000);
  await first.evaluate(() => window.velmora.game._velmora_stop_watching());
  const after = await storedTimes(first);
  console.log(`two tabs: stage 2 stored in one tab, seen by the other as ${takenIn}; ` +
    `then stages 1, 2, 7 and 20 stored as ${[1, 2, 7, 20].map((i) => after[i]).join(', ')}`);
  let ok = takenIn === 755 / 60 && after[1] === before[1] && after[2] === 755 / 60 && after[20] === before[20];
  if (!ok) console.log('FAIL: one tab\'s save undid the other\'s, or a tab did not take in the other\'s times');
  return (await checkTabsSavingAtOnce(first, browser, url)) && ok;
}

// Two tabs store at the same moment, each a best time of its own stage (each
// game's save.dat as it wrote it, handed to the page's store in the same
// instant): the stored table keeps both, and each tab shows both.
async function checkTabsSavingAtOnce(first, browser, url) {
  const second = await browser.newPage();
  await second.goto(url, { waitUntil: 'load' });
  await second.waitForFunction(() => window.velmora && window.velmora.game, { timeout: 10000 });
  const tabs = [first, second];
  let ok = true;
  for (let round = 0; round < 6; ++round) {
    const stages = [11 + 2 * (round % 4), 12 + 2 * (round % 4)];
    const times = [100 - round, 200 - round];
    await Promise.all(tabs.map((tab, i) => tab.evaluate((stage, time) => {
      const FS = window.velmora.game.FS;
      const bytes = FS.readFile('/velmora/save.dat');
      new DataView(bytes.buffer, bytes.byteOffset).setFloat64(8 * stage, time, true);
      FS.writeFile('/velmora/save.dat', bytes);
      window.velmora.host.saved();
    }, stages[i], times[i])));
    const both = async () => {
      const stored = await storedTimes(first);
      const seen = await Promise.all(tabs.map(gameTimes));
      return stored[stages[0]] === times[0] && stored[stages[1]] === times[1] &&
        seen.every((t) => t[stages[0]] === times[0] && t[stages[1]] === times[1]);
    };
    await waitFor(first, `round ${round}: both tabs' times stored and shown`, both, 5000).catch(() => {});
    if (!(await both())) {
      ok = false;
      console.log(`FAIL: round ${round}: stored ${(await storedTimes(first)).join(', ')}`);
    }
  }
  console.log(`two tabs storing at the same moment, 6 rounds: ${ok ? 'every time kept and shown in both' : 'a time was lost'}`);
  await second.close();
  await first.bringToFront();
  return ok;
}

// A tap is a key pressed and let go between two passes (as remote desktops
// and macro tools send them); the next pass still sees it. On the title a
// tap of the start key starts stage 1 and a tap of the title key comes back,
// by each kind of input the page reads: the keyboard, the touch controls and
// a pad whose Start is down for a single read of the pads.
async function checkTaps(page) {
  let ok = true;
  const kinds = {
    keyboard: (key) => page.evaluate((code) => {
      window.dispatchEvent(new KeyboardEvent('keydown', { code, bubbles: true }));
      window.dispatchEvent(new KeyboardEvent('keyup', { code, bubbles: true }));
    }, key === 'start' ? 'Enter' : 'F2'),
    touch: (key) => page.evaluate((name) => {
      const game = window.velmora.game;
      const size = game.lengthBytesUTF8(name) + 1;
      const at = game._malloc(size);
      game.stringToUTF8(name, at, size);
      game._velmora_touch_key(at, 1);
      game._velmora_touch_key(at, 0);
      game._free(at);
    }, key === 'start' ? 'Enter' : 'F2'),
    pad: (key) => page.evaluate((button) => {
      const real = navigator.getGamepads.bind(navigator);
      let reads = 0;
      navigator.getGamepads = () => {
        if (reads++ > 0) {
          navigator.getGamepads = real;
          return real();
        }
        const buttons = Array.from({ length: 17 }, (_, i) => ({ pressed: i === button, value: i === button ? 1 : 0 }));
        return [{ connected: true, mapping: 'standard', buttons, axes: [0, 0, 0, 0] }];
      };
    }, key === 'start' ? 9 : 8),
  };
  for (const [kind, tap] of Object.entries(kinds)) {
    try {
      await tap('start');
      await waitFor(page, `a tap of start by ${kind} to start stage 1`, async () => (await stage(page)) === 1, 3000);
      await tap('title');
      await waitFor(page, `a tap of title by ${kind} to go back to the title`, async () => (await stage(page)) === 0, 3000);
      console.log(`ok: taps by ${kind} start the stage and go back to the title`);
    } catch (e) {
      console.log(`FAIL: ${e.message}`);
      ok = false;
    }
  }
  return ok;
}

async function main() {
  const { outDir, profile, server, browser } = await setUp('page', pageDir, nodeModules);
  // Whole pixels: the frames are compared with the desktop's one for one.
  const url = `http://127.0.0.1:${server.address().port}/?scale=whole`;
  let ok = true;
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    await page.setViewport({ width: 900, height: 800, deviceScaleFactor: 1 });

    const started = Date.now();
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.velmora && window.velmora.game &&
      window.velmora.game._velmora_passes_run() > 0, { timeout: 10000 });
    const loadMs = Date.now() - started;
    const inPage = await page.evaluate(() => window.velmora.startedAt);
    console.log(`page load to the title: ${loadMs} ms (${Math.round(inPage)} ms after navigation start in the page)`);
    assert.equal(await page.title(), 'Velmora');
    assert.equal(await stage(page), 0, 'the game starts on the title');
    // The table of keys comes from the game's key table: a row per action.
    const keyRows = await page.$$eval('#keys-rows tr', (rows) => rows.map((r) =>
      [...r.cells].map((c) => [...c.querySelectorAll('kbd')].map((k) => k.textContent).join(' ') || c.textContent)));
    console.log(`keys table: ${keyRows.length} rows`);
    const jumpRow = keyRows.find((r) => r[2].startsWith('jump (a second jump'));
    assert.deepEqual(jumpRow, ['Z Space', 'A', 'jump (a second jump in the air too)'], 'the jump row');
    assert.ok(keyRows.some((r) => r[0] === 'Shift' && r[1] === 'right shoulder'), 'one Shift for both');

    await sleep(1000);  // first draws decode the pictures
    // A browser stalled for more than four passes makes the game skip time
    // on purpose; such a stretch proves nothing and is measured again.
    let clock = null;
    for (let attempt = 0; attempt < 3; ++attempt) {
      clock = await passRate(page, 3000);
      console.log(`clock: ${clock.rate.toFixed(2)} passes per second of wall time ` +
        `(longest gap between animation frames ${clock.longestGap.toFixed(1)} ms)`);
      if (clock.longestGap < 4 * 1000 / 60) break;
    }
    if (Math.abs(clock.rate - 60) > 1.5) {
      console.log('FAIL: the clock is not 60 passes per second');
      ok = false;
    }

    // Out of focus the game stands still, and does not catch up after.
    await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
    const before = await passes(page);
    await sleep(500);
    const still = (await passes(page)) - before;
    await page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));
    await sleep(250);
    const after = (await passes(page)) - before;
    console.log(`focus lost for 500 ms: ${still} passes; 250 ms after focus came back: ${after - still}`);
    if (still !== 0 || after - still > 20) {
      console.log('FAIL: the game ran while out of focus, or caught up afterwards');
      ok = false;
    }

    await sleep(200);
    ok = compare('title', await screenshot(page, 'title', outDir), readPpm(path.join(referenceDir, 'title.ppm'))) && ok;

    ok = (await checkTaps(page)) && ok;

    // Keys are read once a pass, as on the desktop: hold them as a player does.
    await page.keyboard.press('Enter', { delay: 100 });
    await waitFor(page, 'stage 1', async () => (await stage(page)) === 1, 3000);
    await sleep(2000);  // the player lands and stands
    ok = compare('stage1', await screenshot(page, 'stage1', outDir), readPpm(path.join(referenceDir, 'stage1.ppm'))) && ok;

    // Keys reach the game: after walking right the picture is another one.
    const standing = await screenshot(page, 'stage1', outDir);
    await page.keyboard.down('ArrowRight');
    await sleep(1000);
    await page.keyboard.up('ArrowRight');
    await sleep(100);
    const walked = await screenshot(page, 'walked', outDir);
    let changed = 0;
    for (let i = 0; i < standing.length; i += 3) changed += standing[i] !== walked[i] || standing[i + 1] !== walked[i + 1] ? 1 : 0;
    console.log(`walking right for 1 s changed ${changed} pixels`);
    if (changed < 1000) {
      console.log('FAIL: the arrow key did not move the player');
      ok = false;
    }

    ok = (await checkSaves(page, outDir)) && ok;
    ok = (await checkWatch(page)) && ok;
    ok = (await checkWatchControls(page)) && ok;
    ok = (await checkLongWatch(page, outDir)) && ok;
    ok = (await checkClearIsStored(page, outDir)) && ok;
    ok = (await checkGhost(page)) && ok;
    ok = (await checkTwoTabs(page, browser, url)) && ok;
    const shippedFont = await page.evaluate(() => new FontFace('Shipped', 'url(font/velmora-text.ttf)').load().then(() => true, () => false));
    if (!shippedFont) {
      console.log('FAIL: the shipped font font/velmora-text.ttf does not load');
      ok = false;
    }

    if (errors.length > 0) {
      console.log('FAIL: the page reported errors:\n  ' + errors.join('\n  '));
      ok = false;
    }
  } finally {
    await browser.close();
    server.close();
  }
  finish('page check', ok, outDir, profile);
}

run('page check', main);
