// A link to a moment: ?program=NAME&frame=N opens the program paused at
// frame N, the capture tool's frame N (frames count from 1: frame N is the
// one drawn after N draws from the start). The paused page offers the link
// of the frame it shows: a button copies it, another opens the device's
// share sheet where it has one. The parsing and the link are pure functions
// (page_moment_test.mjs holds them); offer_moment wires the buttons.

// The last frame a link opens: 26 minutes of an intro at 62.5 frames/s. The
// page draws every frame before it, unshown; in headless Chromium here
// frame 100000 was reached in 6 s (glowpages) to 14 s (glowwave).
export const last_moment_frame = 100000;

// The line the page shows while it draws its way to frame `frame`.
export const moment_opening = (frame) => `Drawing frames 1 to ${frame}\u2026`;

// A value as a short line of text: control characters as \xNN, at most 24
// characters.
function shown(text) {
  const cut = text.length > 24 ? text.slice(0, 24) + '\u2026' : text;
  return cut.replace(/[\x00-\x1f\x7f]/g, (c) => '\\x' + c.charCodeAt(0).toString(16).padStart(2, '0'));
}

// The frame ?frame= asks for: {frame, why}. No value: frame 0 (start and
// run as usual). A whole number from 1 to last_moment_frame: that frame.
// Anything else: frame 1, and `why` says why in one line.
export function moment_frame(text) {
  if (text === null || text === undefined) return {frame: 0, why: ''};
  const refused = (why) => ({frame: 1, why: `Frame "${shown(text)}" is not a frame number: ${why}. Showing frame 1.`});
  if (/^[0-9]+$/.test(text)) {
    const n = Number(text);
    if (n === 0) return refused('frames count from 1');
    if (n > last_moment_frame) return refused(`a link opens frames up to ${last_moment_frame}`);
    return {frame: n, why: ''};
  }
  if (/^-[0-9]+$/.test(text)) return refused('it is negative, and frames count from 1');
  return refused(`a link takes a whole number from 1 to ${last_moment_frame}`);
}

// The address of frame `frame` of the page at `href`: its program, that
// frame, and nothing a test asked for (stop, present).
export function moment_link(href, frame) {
  const url = new URL(href);
  const program = url.searchParams.get('program');
  url.search = '';
  url.hash = '';
  url.searchParams.set('program', program);
  url.searchParams.set('frame', String(frame));
  return url.href;
}

// The buttons "Copy link" and, where the device can share, "Share", among
// the page's buttons over the picture while the program is paused
// (`paused(on)` tells them), and out of the page while it runs. `frame()` is the frame the page shows; `say`
// puts a line in the page's message.
export function offer_moment(controls, frame, say) {
  const button = (label) => {
    const b = Object.assign(document.createElement('button'), {type: 'button', textContent: label});
    b.classList.add('moment');
    return b;
  };
  const copy = button('Copy link');
  const share = navigator.share ? button('Share') : null;
  copy.addEventListener('click', () => {
    const n = frame(), link = moment_link(window.location.href, n);
    const written = navigator.clipboard?.writeText ? navigator.clipboard.writeText(link) : Promise.reject();
    written.then(() => say(`Link to frame ${n} copied: ${link}`),
                 () => say(`Link to frame ${n}: ${link}`));
  });
  share?.addEventListener('click', () => {
    const n = frame();
    navigator.share({title: document.title, text: `Frame ${n}`, url: moment_link(window.location.href, n)})
      .catch(() => {});  // the visitor closed the sheet
  });
  const buttons = share ? [copy, share] : [copy];
  return function paused(on) {
    for (const b of buttons)
      if (on) controls.appendChild(b);
      else b.remove();
  };
}
