// The page's frames against the desktop game's: reference frames written by
// velmora_frames (PPM), screenshots of the canvas (PNG), and the comparison
// the page checks share, in any browser.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const WIDTH = 640;
const HEIGHT = 480;
// Text is drawn by another rasteriser than the desktop's; these boxes (x, y,
// width, height) around the game's text are left out of the comparison.
const TEXT_BOXES = {
  title: [[340, 306, 44, 20], [317, 349, 130, 20]],
  stage1: [[8, 453, 160, 20]],
};
const CHANNEL_TOLERANCE = 8;     // blending rounds differently in Skia and SDL
const MAX_DIFFERENT_SHARE = 0.001;

export function readPpm(file) {
  const data = fs.readFileSync(file);
  const header = data.subarray(0, 20).toString('latin1');
  const match = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(header);
  assert.ok(match, file + ' is not a binary PPM');
  assert.equal(+match[1], WIDTH);
  assert.equal(+match[2], HEIGHT);
  return data.subarray(match[0].length);  // RGB
}

// The pixels of an 8-bit, non-interlaced RGB or RGBA PNG (what Chromium writes), as RGB.
export function decodePng(png) {
  let offset = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const idat = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('latin1', offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'PNG bit depth');
      assert.equal(body[12], 0, 'PNG interlace');
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels, 'PNG colour type ' + body[9]);
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = v & 0xff;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) rows.copy(rgb, i * 3, i * channels, i * channels + 3);
  return { width, height, rgb };
}

export function compare(name, shot, reference) {
  const boxes = TEXT_BOXES[name];
  const inBox = (x, y) => boxes.some(([bx, by, bw, bh]) => x >= bx && x < bx + bw && y >= by && y < by + bh);
  let compared = 0;
  let different = 0;
  let worst = 0;
  for (let y = 0; y < HEIGHT; ++y) {
    for (let x = 0; x < WIDTH; ++x) {
      if (inBox(x, y)) continue;
      ++compared;
      const i = (y * WIDTH + x) * 3;
      const d = Math.max(Math.abs(shot[i] - reference[i]), Math.abs(shot[i + 1] - reference[i + 1]),
        Math.abs(shot[i + 2] - reference[i + 2]));
      worst = Math.max(worst, d);
      if (d > CHANNEL_TOLERANCE) ++different;
    }
  }
  console.log(`${name}: ${different} of ${compared} pixels differ by more than ${CHANNEL_TOLERANCE}; ` +
    `largest channel difference ${worst}`);
  return different / compared <= MAX_DIFFERENT_SHARE;
}

export async function screenshot(page, name, outDir) {
  const box = await page.$eval('#game', (canvas) => {
    const r = canvas.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
  assert.equal(box.width, WIDTH, 'the canvas is shown at scale 1 in the test window');
  const png = await page.screenshot({ type: 'png', clip: box });
  fs.writeFileSync(path.join(outDir, name + '.png'), png);
  const { width, height, rgb } = decodePng(Buffer.from(png));
  assert.equal(width, WIDTH);
  assert.equal(height, HEIGHT);
  return rgb;
}

