// The page's script. ?program=NAME runs that program; ?stop=N stops it after
// frame N (tests); ?present=2d shows it through a 2D context instead of
// WebGL (tests, and browsers whose WebGL misbehaves); ?frame=N opens it
// paused at frame N (page_moment.mjs). Without a program the
// page is the gallery the build wrote into it: a card for every program,
// each with its still (pictures/NAME.png, made by the capture tool at build
// time), readable before this module or the program module loads. Every
// address is relative, so the page works from any folder of any server; over
// file:// the page cannot load this module, and disk.js says how to serve it.
//
// This module owns the DOM, the navigation and every input event: keys,
// clicks, taps and the buttons. The browser layer keeps the picture's state
// (the zoom, the factor shown) and places it where this module asks
// (pictureArea, then onPicture); the main draws and pauses (web_pause). Where
// the visitor asks for reduced motion, a program opens paused on its first
// frame.
import {fullscreen_shown, key_action, leave_fullscreen, toggle_fullscreen} from './page_input.mjs';
import {moment_frame, moment_opening, offer_moment} from './page_moment.mjs';
import {keep_offline} from './page_offline.mjs';

const query = new URLSearchParams(window.location.search);
const asked = query.get('program');
const stop = query.get('stop');
// ?frame=N: the program opens paused at frame N (page_moment.mjs).
const moment = moment_frame(query.get('frame'));
const reduced_motion = window.matchMedia('(prefers-reduced-motion: reduce)').matches;
const canvas = document.getElementById('frame');
const stage = document.getElementById('stage');
const status = document.getElementById('status');
const message = document.getElementById('message');
const controls = document.getElementById('controls');
const play = document.getElementById('play');
const full = document.getElementById('full');
// The programs are the gallery's cards; a name that is none of them (a NUL,
// a space, another case) never reaches the module.
const card = asked === null ? null : [...document.querySelectorAll('#gallery .card')].find((c) => c.dataset.program === asked);
const chosen = card ? asked : null;
// How long a tap on the picture shows the buttons.
const controls_shown_ms = 4000;
let started = false;  // the program module has started

// Figures for the page tests, and for the status line: each frame's drawing
// and presenting time in milliseconds, for the first frames_kept frames.
const frames_kept = 1000;
window.intro_status = {
  program: chosen, frames: 0, frame_ms: [], present_ms: [], frame_ms_max: 0,
  first_frame_at: 0, last_frame_at: 0, late_frames: 0, paused: false, error: null
};
const late_gap_ms = 25;  // more than one and a half display frames at 60 Hz

// A name as text: control characters written as \xNN.
function printable(name) {
  return name.replace(/[\x00-\x1f\x7f]/g, (c) => '\\x' + c.charCodeAt(0).toString(16).padStart(2, '0'));
}

// The gallery, with a line saying there is no such program.
function refuse(why) {
  window.intro_status.error = why;
  document.title = 'glowtros';
  document.body.classList.remove('running');
  message.textContent = 'There is no program "' + printable(asked) + '": pick one below.';
}

// Back to the gallery, whose card for this program then has the focus. Come
// from the gallery, the page goes back to its entry in the history; else the
// gallery takes this page's place. Either way a later Back does not start
// the program again.
let left = false;
function leave() {
  left = true;
  if (Module._fbweb_close) Module._fbweb_close();
  try { sessionStorage.setItem('left', chosen); } catch { /* storage off: no focus kept */ }
  const from = document.referrer ? new URL(document.referrer) : null;
  const gallery = new URL('./', window.location.href);
  const from_gallery = from && from.origin === gallery.origin && !from.searchParams.has('program') &&
                       (from.pathname === gallery.pathname || from.pathname === gallery.pathname + 'index.html');
  if (from_gallery && window.history.length > 1) window.history.back();
  else window.location.replace(window.location.pathname);
}
// The gallery, shown after a program was left: the focus on its card.
function focus_left_card() {
  let name = null;
  try { name = sessionStorage.getItem('left'); sessionStorage.removeItem('left'); } catch { return; }
  const left_card = name && [...document.querySelectorAll('#gallery .card')].find((c) => c.dataset.program === name);
  if (left_card) left_card.focus();
}
// A page the browser kept and shows again: a program page that was left
// loads anew (its picture is closed); the gallery focuses the card left.
window.addEventListener('pageshow', (event) => {
  if (event.persisted && left) window.location.reload();
  else if (!chosen) focus_left_card();
});

// Fullscreen: the stage's (asked for by the page), or the browser's own,
// which the page follows as the desktop layer follows the desktop's. The
// state is read whenever it is needed; `fullscreen` keeps only what no
// element or size tells: a request on its way, and whether the visitor left
// the browser's fullscreen picture for the page.
const fullscreen = {pending: false, cancelled: false, declined: false};
function browser_fullscreen() {
  return window.matchMedia('(display-mode: fullscreen)').matches ||
         (window.innerWidth >= screen.width && window.innerHeight >= screen.height);
}
function fullscreen_state() {
  return {element: document.fullscreenElement === stage, pending: fullscreen.pending,
          browser: browser_fullscreen(), declined: fullscreen.declined};
}
// Lays the page out for the state now and places the picture.
function follow_fullscreen() {
  const state = fullscreen_state();
  if (!state.browser) fullscreen.declined = false;
  const shown = fullscreen_shown(fullscreen_state());
  document.documentElement.classList.toggle('picture-fullscreen', chosen !== null && shown !== null);
  full.textContent = shown ? 'Leave fullscreen' : 'Fullscreen';
  if (started) Module._fbweb_place();
}
function refused(error) { message.textContent = 'fullscreen: ' + error; }
function request_fullscreen() {
  if (!stage.requestFullscreen) return refused('this browser has no Fullscreen API');
  message.textContent = '';
  fullscreen.pending = true;
  fullscreen.cancelled = false;
  stage.requestFullscreen().then(() => {
    fullscreen.pending = false;
    if (fullscreen.cancelled) return void document.exitFullscreen().catch(() => {});
    // A phone held upright shows a wide frame larger lying down: ask to
    // turn the screen, where the browser lets a page do that.
    const upright = window.innerHeight > window.innerWidth && canvas.width > canvas.height;
    if (upright && window.matchMedia('(pointer: coarse)').matches && screen.orientation?.lock)
      screen.orientation.lock('landscape').catch(() => {});
  }).catch((error) => {
    fullscreen.pending = false;
    if (!fullscreen.cancelled) refused(error);
  });
}
function do_fullscreen(action) {
  if (action === 'exit') document.exitFullscreen().catch(() => {});
  else if (action === 'cancel') fullscreen.cancelled = true;
  else if (action === 'request') request_fullscreen();
  else if (action === 'decline' || action === 'accept') {
    fullscreen.declined = action === 'decline';
    follow_fullscreen();
  }
}
document.addEventListener('fullscreenchange', follow_fullscreen);
window.addEventListener('resize', follow_fullscreen);

// The buttons over the picture: shown for a while by a tap on it, and for
// as long as the program is paused.
let controls_timer = 0;
let picture = {x: 0, y: 0, width: 0, height: 0};
function place_controls() {
  if (controls.hidden) return;
  const {x, y, width, height} = picture;
  controls.style.left = x + width / 2 + 'px';
  controls.style.top = Math.max(y, y + height - controls.offsetHeight - 8) + 'px';
}
function show_controls(ms) {
  clearTimeout(controls_timer);
  controls.hidden = false;
  place_controls();
  if (ms) controls_timer = setTimeout(() => { if (!window.intro_status.paused) controls.hidden = true; }, ms);
}
// The link of the frame shown, offered while paused.
const moment_paused = offer_moment(controls, () => window.intro_status.frames,
                                   (line) => { message.textContent = line; });
function toggle_pause() {
  if (Module._web_pause) Module._web_pause(Module._web_paused() ? 0 : 1);
}

// Input, all of it here.
let pointer_type = '';
canvas.addEventListener('pointerdown', (event) => { pointer_type = event.pointerType; });
canvas.addEventListener('click', () => { if (chosen && pointer_type !== 'mouse') show_controls(controls_shown_ms); });
canvas.addEventListener('dblclick', (event) => {
  if (!started) return;
  event.preventDefault();
  do_fullscreen(toggle_fullscreen(fullscreen_state()));
});
document.getElementById('back').addEventListener('click', () => leave());
full.addEventListener('click', () => {
  do_fullscreen(toggle_fullscreen(fullscreen_state()));
  show_controls(controls_shown_ms);
});
play.addEventListener('click', () => toggle_pause());
window.addEventListener('keydown', (event) => {
  if (!started || left) return;
  const zoom = event.key.length === 1 ? Module._fbweb_zoom_for_key(event.key.charCodeAt(0)) : 0;
  const state = fullscreen_state();
  const action = key_action({key: event.key, altKey: event.altKey, ctrlKey: event.ctrlKey, metaKey: event.metaKey,
                             repeat: event.repeat, on_button: event.target instanceof HTMLButtonElement, zoom}, state);
  if (!action) return;
  event.preventDefault();
  if (action === 'back') leave();
  else if (action === 'leave') do_fullscreen(leave_fullscreen(state));
  else if (action === 'fullscreen') do_fullscreen(toggle_fullscreen(state));
  else if (action === 'pause') toggle_pause();
  else if (action === 'zoom') Module._fbweb_set_zoom(zoom);
});

// The program module's settings and the callbacks of its main and layer.
window.Module = {
  arguments: [chosen || '', stop || '0', reduced_motion ? 'paused' : 'run', String(moment.frame)],
  postRun: [() => {
    started = true;
    follow_fullscreen();
  }],
  onError(text) {
    if (text === 'no such program') return refuse(text);
    window.intro_status.error = text;
    message.textContent = chosen + ': ' + text;
  },
  // In fullscreen the stage's area; else the room for the picture: the
  // stage's width, and the window's height less every other part of the
  // page (and a device pixel for the nudge onto whole device pixels below).
  pictureArea() {
    if (fullscreen_shown(fullscreen_state())) return [stage.clientWidth, stage.clientHeight, 1];
    let used = 1 / window.devicePixelRatio;
    for (const part of document.body.children)
      if (part !== stage && part.tagName !== 'SCRIPT') used += part.getBoundingClientRect().height;
    return [stage.clientWidth, Math.max(60, document.documentElement.clientHeight - used), 0];
  },
  onPicture(x, y, width, height, factor, in_fullscreen) {
    // In the page's flow the stage may start between two device pixels (a
    // heading of 196.9 CSS pixels at a ratio of 2.625): the canvas moves on
    // to the next whole one (moved, not given a margin, so the page's layout
    // stays as it is).
    const ratio = window.devicePixelRatio, origin = stage.getBoundingClientRect();
    const nudge = (v) => in_fullscreen ? 0 : (Math.ceil(v * ratio - 0.01) - v * ratio) / ratio;
    const style = canvas.style;
    style.left = x + nudge(origin.left + window.scrollX) + 'px';
    style.top = y + nudge(origin.top + window.scrollY) + 'px';
    style.width = width + 'px';
    style.height = height + 'px';
    // Smoothed only where fewer screen pixels than frame pixels show it.
    canvas.classList.toggle('smooth', width * window.devicePixelRatio < canvas.width - 0.5);
    picture = {x, y, width, height};
    place_controls();
  },
  onPause(paused) {
    play.textContent = paused ? 'Play' : 'Pause';
    window.intro_status.paused = paused;
    moment_paused(paused);
    if (message.textContent === moment_opening(moment.frame)) message.textContent = '';
    if (paused) {
      show_controls(0);
      if (reduced_motion && window.intro_status.frames <= 1 && !moment.frame)
        message.textContent = 'Paused on the first frame, since this device asks for reduced motion: ' +
                              'these intros flash and move. Play (or Space) starts it.';
    } else {
      controls.hidden = true;
      if (message.textContent.startsWith('Paused') || message.textContent.startsWith('frame ')) message.textContent = '';
    }
  },
  onFrame(number, frame_ms) {
    const s = window.intro_status;
    const now = performance.now();
    if (number === 1) s.first_frame_at = now;
    else if (now - s.last_frame_at > late_gap_ms) ++s.late_frames;
    s.last_frame_at = now;
    s.frames = number;
    if (number <= frames_kept) {
      s.frame_ms.push(frame_ms);
      s.present_ms.push(Module._fbweb_present_ms());
    }
    s.frame_ms_max = Math.max(s.frame_ms_max, frame_ms);
  }
};

// The picture's room changes with the parts around it (a message may show,
// a narrow window wraps the heading), and with the stage (which a browser
// may grow to the screen after it says fullscreen began): the layer places
// the picture again, once the module has started.
const room_changed = new ResizeObserver(() => { if (started) Module._fbweb_place(); });
for (const part of [document.querySelector('header'), message, document.querySelector('footer'), stage])
  room_changed.observe(part);

// The status line: frame size, the picture's factor, frames per second over
// the last second.
let last_count = 0, last_time = performance.now();
function show_status() {
  const s = window.intro_status;
  if (!s.frames) return;
  const now = performance.now();
  const fps = (s.frames - last_count) * 1000 / (now - last_time);
  last_count = s.frames;
  last_time = now;
  const factor = Module._fbweb_factor();
  const scale = (Module._fbweb_fullscreen_factor() ? 'fullscreen ' : '') +
    (Number.isInteger(factor) ? factor : factor.toFixed(2)) + ' \u00d7';
  status.textContent = chosen + ' ' + canvas.width + ' \u00d7 ' + canvas.height + ', ' + scale + ', ' +
    (s.paused ? 'paused' : fps.toFixed(1) + ' fps') + ', frame ' + s.frames + ' \u00b7';
}

if (asked !== null && !chosen) {
  refuse('no such program');
} else if (chosen) {
  // The program's page: what it is, from its card; then its module.
  const summary = chosen + ': ' + card.querySelector('.summary').textContent;
  document.title = chosen + ' \u2014 glowtros';
  document.body.classList.add('running');
  document.getElementById('summary').textContent = summary;
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', summary);
  for (const link of document.querySelectorAll('nav a'))
    if (link.textContent === chosen) link.setAttribute('aria-current', 'page');
  if (query.get('present') === '2d') canvas.getContext('2d', {alpha: false});
  if (moment.why) message.textContent = moment.why;
  else if (moment.frame > 1) message.textContent = moment_opening(moment.frame);
  setInterval(show_status, 1000);
  document.body.appendChild(Object.assign(document.createElement('script'), {src: 'intros.js'}));
} else {
  focus_left_card();
}

// The bundle kept by a service worker, so that the page plays offline.
keep_offline(chosen === null);
