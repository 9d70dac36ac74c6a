// What a key and a fullscreen command do on a program's page, as pure
// functions of the page's state when they arrive (page.mjs reads that state
// then, not from the last event; page_input_test.mjs holds these rules).

// The page's fullscreen, from what holds now:
//   element   the stage is the document's fullscreen element
//   pending   the page asked for that and the browser has not answered yet
//   browser   the viewport is the screen: the browser's own fullscreen,
//             whatever started it (its F11, its menu)
//   declined  the visitor left the picture's fullscreen place while the
//             browser stays fullscreen (the page cannot end that)
// 'element' or 'browser' where the picture takes the screen, null where it
// is in the page's flow.
export function fullscreen_shown({element, browser, declined}) {
  if (element) return 'element';
  if (browser && !declined) return 'browser';
  return null;
}

// What leaving fullscreen means in that state: 'exit' the stage's fullscreen,
// 'cancel' a request still on its way (it is left as soon as it is granted),
// 'decline' the browser's (the page around the picture again), or null when
// the page is not fullscreen.
export function leave_fullscreen(state) {
  if (state.element) return 'exit';
  if (state.pending) return 'cancel';
  if (fullscreen_shown(state)) return 'decline';
  return null;
}

// What F11, Alt+Enter, a double-click and the fullscreen button do: leave
// fullscreen where the page is (or is becoming) fullscreen; in the
// browser's own fullscreen, declined, take the screen again ('accept');
// else 'request' the stage's.
export function toggle_fullscreen(state) {
  const leave = leave_fullscreen(state);
  if (leave) return leave;
  return state.browser ? 'accept' : 'request';
}

// What a key does: 'back' (to the gallery), 'fullscreen' (toggle), 'leave'
// (fullscreen), 'pause' (toggle), 'zoom' (a key the layer gives a zoom
// factor, `zoom` not 0: 1, 2 and 4), 'nothing'
// (the page keeps the key: a held key's repeats, a zoom key in fullscreen),
// or null (the key is not the page's: the browser has it). Escape leaves
// fullscreen first, then goes back. Space on a focused button presses the
// button and nothing else.
export function key_action({key, altKey = false, ctrlKey = false, metaKey = false, repeat = false, on_button = false,
                            zoom = 0},
                           state) {
  if (ctrlKey || metaKey) return null;
  let action = null;
  if (key === 'Escape') action = leave_fullscreen(state) ? 'leave' : 'back';
  else if (key === 'F11' || (key === 'Enter' && altKey)) action = 'fullscreen';
  else if (altKey) return null;
  else if (key === ' ' && on_button) return null;
  else if (key === ' ' || key === 'p' || key === 'P') action = 'pause';
  else if (zoom) action = leave_fullscreen(state) ? 'nothing' : 'zoom';
  if (action && repeat) return 'nothing';
  return action;
}
