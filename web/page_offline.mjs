// The page kept for a visit without the network: the service worker sw.js,
// beside the page and written by the build (web/service_worker.js), caches
// the whole bundle on the first visit and answers from it afterwards; its
// scope is the page's folder, so any folder of any host works. Only where
// the browser offers service workers and the page is in a secure context
// (https, or this machine's own address). The app manifest, which makes
// the page installable, is linked here too: opened from the disk the page
// runs no module, and a manifest there is a failed request.
//
// A new release's worker waits while a page of the old one is open (a
// program's page loads its module after the page, and must get the files
// of its own release). The gallery, which has loaded all it needs, lets a
// waiting worker in at once and loads again from it: a reload alone would
// never end the wait, since the old page is still open when the new one is
// asked for.
export function keep_offline(gallery) {
  document.head.appendChild(Object.assign(document.createElement('link'), {rel: 'manifest',
                                                                          href: 'manifest.webmanifest'}));
  if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
  const workers = navigator.serviceWorker;
  // The first visit's page is taken by the first worker: nothing to load again.
  const kept = workers.controller !== null;
  // Asked again each second while it still waits (at most 30 times): a
  // request that comes while the browser checks for updates can go unheeded.
  const let_in = (worker, tries = 30) => {
    if (!gallery || !kept || !worker) return;
    worker.postMessage('take over');
    if (tries > 1) setTimeout(() => { if (worker.state === 'installed') let_in(worker, tries - 1); }, 1000);
  };
  let reloading = false;
  workers.addEventListener('controllerchange', () => {
    if (!gallery || !kept || reloading) return;
    reloading = true;
    window.location.reload();
  });
  const register = () => {
    // The worker script is checked on every visit, past any HTTP cache, so
    // that a new release's worker is found at once.
    workers.register('sw.js', {updateViaCache: 'none'}).then((registration) => {
      // Let in once the check for a newer worker is over: a worker let in
      // while a check runs was seen to stay waiting.
      if (gallery && kept) registration.update().catch(() => {}).finally(() => let_in(registration.waiting));
      registration.addEventListener('updatefound', () => {
        const worker = registration.installing;
        worker?.addEventListener('statechange', () => { if (worker.state === 'installed') let_in(worker); });
      });
    }).catch((error) => {
      window.intro_status.offline_error = String(error);
    });
  };
  if (document.readyState === 'complete') register();
  else window.addEventListener('load', register, {once: true});
}
