// The link to a moment's rules (web/page_moment.mjs), as tables: which
// ?frame= values open which frame, with which line, and the link the paused
// page offers.
//
//   node --test page_moment_test.mjs
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {last_moment_frame, moment_frame, moment_link} from '../../web/page_moment.mjs';

test('?frame= opens that frame, or frame 1 with a line saying why', () => {
  const last = String(last_moment_frame), past = String(last_moment_frame + 1);
  const whole = `a link takes a whole number from 1 to ${last}`;
  const rows = [
    // value, frame, line
    [null, 0, ''],
    ['1', 1, ''],
    ['3000', 3000, ''],
    ['03000', 3000, ''],
    [last, last_moment_frame, ''],
    ['0', 1, 'Frame "0" is not a frame number: frames count from 1. Showing frame 1.'],
    ['000', 1, 'Frame "000" is not a frame number: frames count from 1. Showing frame 1.'],
    [past, 1, `Frame "${past}" is not a frame number: a link opens frames up to ${last}. Showing frame 1.`],
    ['99999999999999999999', 1, 'Frame "99999999999999999999" is not a frame number: a link opens frames up to ' +
                                `${last}. Showing frame 1.`],
    ['-5', 1, 'Frame "-5" is not a frame number: it is negative, and frames count from 1. Showing frame 1.'],
    ['-0', 1, 'Frame "-0" is not a frame number: it is negative, and frames count from 1. Showing frame 1.'],
    ['', 1, `Frame "" is not a frame number: ${whole}. Showing frame 1.`],
    ['abc', 1, `Frame "abc" is not a frame number: ${whole}. Showing frame 1.`],
    ['3e3', 1, `Frame "3e3" is not a frame number: ${whole}. Showing frame 1.`],
    ['30.5', 1, `Frame "30.5" is not a frame number: ${whole}. Showing frame 1.`],
    ['0x10', 1, `Frame "0x10" is not a frame number: ${whole}. Showing frame 1.`],
    [' 7', 1, `Frame " 7" is not a frame number: ${whole}. Showing frame 1.`],
    ['+7', 1, `Frame "+7" is not a frame number: ${whole}. Showing frame 1.`],
    ['7\n', 1, `Frame "7\\x0a" is not a frame number: ${whole}. Showing frame 1.`],
    ['x'.repeat(40), 1, `Frame "${'x'.repeat(24)}\u2026" is not a frame number: ${whole}. Showing frame 1.`],
  ];
  for (const [value, frame, why] of rows) assert.deepEqual(moment_frame(value), {frame, why}, JSON.stringify(value));
});

test('the link of a frame keeps the page\'s address and program, and only them', () => {
  const rows = [
    ['http://127.0.0.1:8000/?program=glowpages', 7, 'http://127.0.0.1:8000/?program=glowpages&frame=7'],
    ['https://host/a%20b/sub/index.html?program=starwave&frame=3000&stop=9&present=2d#x', 3012,
     'https://host/a%20b/sub/index.html?program=starwave&frame=3012'],
    ['http://h/?stop=3&program=noisetest', 1, 'http://h/?program=noisetest&frame=1'],
  ];
  for (const [href, frame, link] of rows) {
    assert.equal(moment_link(href, frame), link, href);
    assert.deepEqual(moment_frame(new URL(link).searchParams.get('frame')), {frame, why: ''}, `${link} opens ${frame}`);
  }
});
