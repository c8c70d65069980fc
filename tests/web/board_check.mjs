// The page's board in headless Chromium, the page served by a real
// velmora-board (same origin): the panel beside the picture and never over
// it, the name form, a clear sent and listed, Watch and Race from the list,
// and a board that stops answering (the game plays on, no dialog).
//
//   node board_check.mjs BOARD_URL BOARD_PID NODE_MODULES_DIR REPLAY_DIR
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, run, sleep, waitFor } from './browser.mjs';

const [url, boardPid, nodeModules, replayDir] = process.argv.slice(2);
if (!url || !boardPid || !nodeModules || !replayDir) {
  console.error('usage: node board_check.mjs BOARD_URL BOARD_PID NODE_MODULES_DIR REPLAY_DIR');
  process.exit(2);
}

const call = (page, name, text) => page.evaluate((fn, t) => {
  const game = window.velmora.game;
  const size = game.lengthBytesUTF8(t) + 1;
  const at = game._malloc(size);
  game.stringToUTF8(t, at, size);
  const result = game.UTF8ToString(game['_' + fn](at));
  game._free(at);
  return result;
}, name, text);
const game = (page, fn) => page.evaluate((f) => window.velmora.game['_' + f](), fn);
const text = (page, id) => page.$eval('#' + id, (e) => e.textContent);

async function main() {
  const outDir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-board-check-'));
  const profile = path.join(outDir, 'profile');
  const browser = await launch(nodeModules, profile, ['--window-size=900,1000']);
  let ok = false;
  const errors = [];
  try {
    const page = await browser.newPage();
    const dialogs = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('dialog', (d) => {
      dialogs.push(d.message());
      d.dismiss();
    });
    await page.setViewport({ width: 900, height: 1000, deviceScaleFactor: 1 });
    await page.goto(url + '/', { waitUntil: 'load' });
    await page.waitForFunction(() => window.velmora && window.velmora.game &&
      window.velmora.game._velmora_passes_run() > 0, { timeout: 20000 });

    // Beside the picture, never over it.
    const box = (selector) => page.$eval(selector, (e) => {
      const r = e.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    });
    const canvas = await box('#game');
    const panel = await box('#board-panel');
    assert.ok(panel.bottom > panel.top, 'the board panel shows');
    const overlaps = panel.left < canvas.right && canvas.left < panel.right && panel.top < canvas.bottom &&
      canvas.top < panel.bottom;
    assert.ok(!overlaps, `the panel ${JSON.stringify(panel)} covers the picture ${JSON.stringify(canvas)}`);
    // The name form (served by the board: no address to give): the name
    // claimed once, its token kept in storage and shown nowhere.
    await page.type('#board-name', 'page player');
    await page.click('#board-form button[type=submit]');
    await waitFor(page, 'the name claimed', async () => (await text(page, 'board-line')).includes('You are page player'), 10000);
    const token = await page.evaluate(() => JSON.parse(localStorage.getItem('velmora.board')).token);
    assert.ok(token && token.length >= 16, 'a token is kept');
    assert.ok(!(await page.content()).includes(token), 'the token shows nowhere on the page');
    await waitFor(page, 'the empty board of stage 1', async () =>
      (await text(page, 'board-stage')).includes('stage 01'), 10000);

    // A clear by the page's own passes is sent and listed with its time.
    const clearAt = Date.now();
    assert.equal(await call(page, 'velmora_check_play', fs.readFileSync(path.join(replayDir, 'stage01.vrp'), 'utf8')), '');
    await waitFor(page, 'the clear listed', async () =>
      (await page.$$eval('#board-runs tr', (rows) => rows.map((r) => r.textContent))).some((r) => r.includes('page player') && r.includes('9.0')),
      30000);
    console.log(`clear to listed on the page (loopback): ${Date.now() - clearAt} ms`);

    // The list is drawn again as the chosen stage changes: the button is found as it is pressed.
    const press = (label) => waitFor(page, 'a ' + label + ' button', () => page.evaluate((l) => {
      const button = [...document.querySelectorAll('#board-runs tr button')].find((b) => b.textContent === l);
      if (button) button.click();
      return !!button;
    }, label), 10000);

    // Race from the list starts the stage with that run as the ghost.
    await press('Race');
    await waitFor(page, 'the race on stage 1 with its ghost', async () => await game(page, 'velmora_stage') === 1 &&
      await game(page, 'velmora_ghost_x') >= 0, 10000);

    // Watch from the list plays the run in the watch view.
    await press('Watch');
    await waitFor(page, 'the board run watched', async () => await game(page, 'velmora_watching') === 1 &&
      await game(page, 'velmora_watch_pass') > 0, 10000);

    // The board stops answering: the game plays on; one line says so, no dialog.
    process.kill(Number(boardPid), 'SIGSTOP');
    try {
      await page.evaluate(() => window.velmora.game._velmora_stop_watching());
      const passes = await game(page, 'velmora_passes_run');
      await page.$eval('#board-name', (e) => { e.value = 'another player'; });
      await page.click('#board-form button[type=submit]');  // asks the silent board
      await waitFor(page, 'the line saying the board does not answer', async () =>
        (await text(page, 'board-line')).includes('does not answer'), 20000);
      assert.ok(await game(page, 'velmora_passes_run') > passes + 60, 'the game played on');
    } finally {
      process.kill(Number(boardPid), 'SIGCONT');
    }
    assert.deepEqual(dialogs, [], 'no dialog');
    assert.deepEqual(errors, [], 'no error in the page');
    ok = true;
  } finally {
    if (!ok && errors.length > 0) console.error('errors in the page:', errors);
    await browser.close();
    fs.rmSync(outDir, { recursive: true, force: true });
  }
  console.log(ok ? 'board check: passed' : 'board check: FAILED');
  process.exit(ok ? 0 : 1);
}

run('board check', main);
