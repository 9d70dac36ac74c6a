// The page's rules for keys and fullscreen commands (web/page_input.mjs), as
// tables: each row a state of the page when the key or command arrives.
//
//   node --test page_input_test.mjs
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {fullscreen_shown, key_action, leave_fullscreen, toggle_fullscreen}
  from '../../web/page_input.mjs';

// States by name: what holds when the key arrives.
const states = {
  page: {element: false, pending: false, browser: false, declined: false},
  // F11 pressed a moment ago: the browser has not granted it yet.
  asked: {element: false, pending: true, browser: false, declined: false},
  // Granted: the element is fullscreen before the fullscreenchange event.
  element: {element: true, pending: false, browser: false, declined: false},
  element_in_browser: {element: true, pending: false, browser: true, declined: false},
  browser: {element: false, pending: false, browser: true, declined: false},
  browser_declined: {element: false, pending: false, browser: true, declined: true},
};

test('the picture takes the screen in the stage\'s fullscreen and in the browser\'s own, unless declined', () => {
  const rows = [
    ['page', null], ['asked', null], ['element', 'element'], ['element_in_browser', 'element'],
    ['browser', 'browser'], ['browser_declined', null],
  ];
  for (const [state, shown] of rows) assert.equal(fullscreen_shown(states[state]), shown, state);
});

test('leaving and toggling fullscreen, in each state', () => {
  const rows = [
    // state               leave      toggle
    ['page',               null,      'request'],
    ['asked',              'cancel',  'cancel'],
    ['element',            'exit',    'exit'],
    ['element_in_browser', 'exit',    'exit'],
    ['browser',            'decline', 'decline'],
    ['browser_declined',   null,      'accept'],
  ];
  for (const [state, leave, toggle] of rows) {
    assert.equal(leave_fullscreen(states[state]), leave, `leave in ${state}`);
    assert.equal(toggle_fullscreen(states[state]), toggle, `toggle in ${state}`);
  }
});

test('keys: Escape leaves fullscreen before it goes back, Space on a button is the button\'s', () => {
  const rows = [
    // key and modifiers                           state                 action
    [{key: 'Escape'},                              'page',               'back'],
    [{key: 'Escape'},                              'asked',              'leave'],
    [{key: 'Escape'},                              'element',            'leave'],
    [{key: 'Escape'},                              'browser',            'leave'],
    [{key: 'Escape'},                              'browser_declined',   'back'],
    [{key: 'Escape', repeat: true},                'page',               'nothing'],
    [{key: 'Escape', repeat: true},                'element',            'nothing'],
    [{key: 'F11'},                                 'page',               'fullscreen'],
    [{key: 'F11'},                                 'element',            'fullscreen'],
    [{key: 'F11', repeat: true},                   'page',               'nothing'],
    [{key: 'Enter', altKey: true},                 'page',               'fullscreen'],
    [{key: 'Enter'},                               'page',               null],
    [{key: ' '},                                   'page',               'pause'],
    [{key: ' '},                                   'element',            'pause'],
    [{key: ' ', on_button: true},                  'page',               null],
    [{key: 'p', on_button: true},                  'page',               'pause'],
    [{key: 'P'},                                   'page',               'pause'],
    [{key: ' ', repeat: true},                     'page',               'nothing'],
    [{key: 'p', ctrlKey: true},                    'page',               null],
    [{key: 'p', altKey: true},                     'page',               null],
    [{key: 'Escape', metaKey: true},               'page',               null],
    [{key: '2', zoom: 2},                          'page',               'zoom'],
    [{key: '2', zoom: 2},                          'element',            'nothing'],
    [{key: '2', zoom: 2},                          'browser',            'nothing'],
    [{key: '2', zoom: 2},                          'browser_declined',   'zoom'],
    [{key: '2', zoom: 2, repeat: true},            'page',               'nothing'],
    [{key: '3'},                                   'page',               null],
  ];
  for (const [event, state, action] of rows)
    assert.equal(key_action(event, states[state]), action, `${JSON.stringify(event)} in ${state}`);
});
