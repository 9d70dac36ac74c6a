// The page kept for a visit without the network: the service worker sw.js,
// beside the page and written by the build (web/service_worker.js), caches
// the whole bundle on the first visit and answers from it afterwards; its
// scope is the page's folder, so any folder of any host works. Only where
// the browser offers service workers and the page is in a secure context
// (https, or this machine's own address). The app manifest, which makes
// the page installable, is linked here too: opened from the disk the page
// runs no module, and a manifest there is a failed request.
export function keep_offline() {
  document.head.appendChild(Object.assign(document.createElement('link'), {rel: 'manifest',
                                                                          href: 'manifest.webmanifest'}));
  if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
  const register = () => {
    // The worker script is checked on every visit, past any HTTP cache, so
    // that a new release's worker is found at once.
    navigator.serviceWorker.register('sw.js', {updateViaCache: 'none'}).catch((error) => {
      window.intro_status.offline_error = String(error);
    });
  };
  if (document.readyState === 'complete') register();
  else window.addEventListener('load', register, {once: true});
}
