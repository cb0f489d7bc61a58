// Keeps the page's files for reading offline. The build writes the version (a hash of all
// the files) and the list in; a changed file changes this script, so the browser installs
// the new one, which fetches the new files and drops the old copies.
'use strict';
const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = 'tolvanes-' + VERSION;

// A URL with the version never changes what it names, so the browser's own copy from this
// visit will do; the page and the manifest are fetched afresh.
self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE)
    .then((c) => c.addAll(FILES.map((f) => new Request(f, { cache: f.includes('?v=') ? 'default' : 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('tolvanes-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// The kept copy first; what is not kept (another version's URL) from the network.
self.addEventListener('fetch', (e) => {
  if (e.request.method !== 'GET') return;
  const page = e.request.mode === 'navigate';
  e.respondWith(caches.open(CACHE).then((c) => c.match(page ? './' : e.request, { ignoreSearch: page }))
    .then((kept) => kept || fetch(e.request)));
});
