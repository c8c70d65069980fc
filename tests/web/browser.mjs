// What the page's browser checks share: a local server for the page folder,
// headless Chromium and waiting.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.png': 'image/png', '.ttf': 'font/ttf', '.txt': 'text/plain; charset=utf-8',
  '.webmanifest': 'application/manifest+json' };

// Serves root on 127.0.0.1 at a free port. The returned server's `root` may
// be changed (a new build served) and `offline` set, which cuts every
// connection as a lost network does.
export function serve(root) {
  const sockets = new Set();
  const server = http.createServer((request, response) => {
    if (server.offline) {
      request.socket.destroy();
      return;
    }
    const base = server.root;
    const wanted = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(base, path.normalize(wanted === '/' ? '/index.html' : wanted));
    if (!file.startsWith(base) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  server.root = path.resolve(root);
  server.offline = false;
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  // Kept-alive connections would still answer: cut them with the network.
  server.cutNetwork = () => {
    server.offline = true;
    for (const socket of sockets) socket.destroy();
  };
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export function launch(nodeModules, profile, extraArgs = []) {
  const puppeteer = createRequire(path.join(path.resolve(nodeModules), 'index.js'))('puppeteer-core');
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', ...extraArgs],
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function waitFor(page, what, predicate, timeoutMs) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    if (await predicate()) return;
    await sleep(20);
  }
  throw new Error('timed out waiting for ' + what);
}

// The end of a check: the browser's profile removed, the screenshots kept
// only when something failed, one line of verdict and the exit status.
export function finish(name, ok, outDir, profile) {
  fs.rmSync(profile, { recursive: true, force: true });
  if (ok) fs.rmSync(outDir, { recursive: true, force: true });
  else console.log(`screenshots in ${outDir}`);
  console.log(ok ? `${name}: passed` : `${name}: FAILED`);
  process.exit(ok ? 0 : 1);
}

// Runs a check's main, which calls finish; a throw fails the check.
export function run(name, main) {
  main().catch((e) => {
    console.error(name + ': ' + (e && e.stack ? e.stack : e));
    process.exit(1);
  });
}

// A check's surroundings: a scratch folder (screenshots, the browser's
// profile), the page folder served and Chromium started.
export async function setUp(name, pageDir, nodeModules) {
  const outDir = fs.mkdtempSync(path.join(os.tmpdir(), `velmora-${name}-`));
  const profile = path.join(outDir, 'profile');
  const server = await serve(pageDir);
  const browser = await launch(nodeModules, profile, ['--window-size=900,800']);
  return { outDir, profile, server, browser };
}
