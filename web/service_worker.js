// The page's service worker, written by the build into the bundle as sw.js
// with the release's version, a digest of the bundle and the list of its
// files (write_worker.cmake). On install it caches every file of the bundle
// under a name of that version and digest; a new release's worker (or any
// rebuilt bundle's) waits until no page of the old one is open, so that no
// page mixes the files of two releases (the gallery lets it in at once:
// page_offline.mjs), and on activate deletes this
// folder's caches of every other one. The active worker answers every
// request of the bundle from its cache, the page's address under any query
// (?program=...) with the page itself, and leaves the rest to the network.
'use strict';
const version = '@WORKER_VERSION@';
const files = @WORKER_FILES@;
// Caches are shared by a whole origin: the names carry this worker's folder,
// so that bundles in two folders of one host keep theirs.
const scope = new URL('./', self.location.href).pathname;
const prefix = `glowtros ${scope} `;
const cache_name = prefix + version;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(cache_name);
    await Promise.all(files.map(async (file) => {
      const response = await fetch(file, {cache: 'no-cache'});
      if (!response.ok) throw new Error(`${file}: ${response.status}`);
      // A host that redirects (index.html to the folder) gives a response a
      // navigation may not be answered with: keep its body and headers only.
      await cache.put(file, response.redirected
        ? new Response(await response.blob(), {status: response.status, headers: response.headers})
        : response);
    }));
  })());
});

self.addEventListener('message', (event) => {
  if (event.data === 'take over') event.waitUntil(self.skipWaiting());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(prefix) && name !== cache_name) await caches.delete(name);
    // The first visit's page, opened before any worker, is taken too.
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin || !url.pathname.startsWith(scope)) return;
  const page = request.mode === 'navigate' && (url.pathname === scope || url.pathname === scope + 'index.html');
  event.respondWith((async () => {
    const cache = await caches.open(cache_name);
    const kept = await cache.match(page ? 'index.html' : request);
    return kept || fetch(request);
  })());
});
