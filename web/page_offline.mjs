// The page kept for a visit without the network: the service worker sw.js,
// beside the page and written by the build (web/service_worker.js), caches
// the whole bundle on the first visit and answers from it afterwards; its
// scope is the page's folder, so any folder of any host works. Only where
// the browser offers service workers and the page is in a secure context
// (https, or this machine's own address).
export function keep_offline() {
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
