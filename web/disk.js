// Opened from the disk, the page cannot run: browsers load its module and
// WebAssembly only over http(s). This classic script, which they do load
// from the disk, says how to serve it instead.
'use strict';
if (window.location.protocol === 'file:') {
  document.getElementById('message').textContent =
    'This page must be served over http(s), not opened from the disk: in its folder run ' +
    'python3 -m http.server --bind 127.0.0.1 8000 and open http://127.0.0.1:8000/';
}
