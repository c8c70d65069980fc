// The page's service worker: after one visit it keeps every file of the page,
// so the game starts and plays with the network gone. The build writes its
// version and its files in below; index.html loads every file as
// name?v=VERSION, so one build's page only ever meets the same build's game.
// A new build served is a new worker: it takes over as soon as it has kept the
// new files and throws the old ones away.
'use strict';

const VERSION = '@VERSION@';
const CACHE = 'velmora-' + VERSION;
const FILES = [@FILES@];
// The page, the manifest and the icons have no version in their address: they
// come from the network first, and from the kept copy when it does not answer.
const NETWORK_WAIT_MS = 4000;

const scoped = (name) => new URL(name, self.registration.scope).href;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await cache.addAll([
      new Request(scoped('./'), { cache: 'no-cache' }),
      // A versioned address never changes its content: what the page has
      // just loaded comes from the browser's cache instead of again.
      ...FILES.map((name) => new Request(scoped(name + '?v=' + VERSION), { cache: 'force-cache' })),
    ]);
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('velmora-') && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The kept copy of a file, whatever version it was asked with; the page
// itself for any address of it (./, index.html, with a query or not).
async function kept(request) {
  const cache = await caches.open(CACHE);
  return cache.match(request.mode === 'navigate' ? scoped('./') : request, { ignoreSearch: true });
}

// The network's answer, or the kept copy when the network fails or keeps
// the player waiting.
async function fresh(request) {
  const answer = fetch(request.url, { cache: 'no-cache', credentials: 'same-origin' });
  let timer;
  const late = new Promise((resolve) => {
    timer = setTimeout(resolve, NETWORK_WAIT_MS);
  });
  try {
    const first = await Promise.race([answer, late]);
    if (first && first.ok) return first;
    const copy = await kept(request);
    if (copy) return copy;
    return first || await answer;
  } catch (e) {
    const copy = await kept(request);
    if (copy) return copy;
    throw e;
  } finally {
    clearTimeout(timer);
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  // A board serving the page answers its API here: live answers, never kept.
  if (url.pathname.startsWith(new URL(scoped('api/')).pathname)) return;
  if (url.searchParams.get('v') === VERSION) {
    event.respondWith(caches.open(CACHE).then((cache) => cache.match(request)).then((copy) => copy || fetch(request)));
  } else {
    event.respondWith(fresh(request));
  }
});
