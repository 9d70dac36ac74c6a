// Headless Chromium driven over the DevTools protocol on a pipe
// (--remote-debugging-pipe: commands on fd 3, replies and events on fd 4,
// each message JSON ended by a NUL byte). Every browser gets a fresh profile
// folder, removed when it closes, and a window of 1280 x 1024 CSS pixels
// unless told otherwise, on a screen `screen_extra` CSS pixels higher (a
// desktop's panel, a phone's status and address bars: a window the size of
// the screen is the browser's own fullscreen to the page), which fullscreen
// fills; `scale` is its device pixel ratio. `touch`: a phone's or a tablet's
// screen, touch events and a coarse pointer instead of a mouse (the page's
// viewport tag counts).
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

export class Browser {
  static async launch(executable, {width = 1280, height = 1024, scale = 1, touch = false, screen_extra = 80} = {}) {
    const profile = mkdtempSync(join(tmpdir(), 'web-test-profile-'));
    const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync', '--disable-extensions',
                  `--window-size=${width},${height}`, `--screen-info={${width * scale}x${(height + screen_extra) * scale}}`,
                  `--force-device-scale-factor=${scale}`, `--user-data-dir=${profile}`, '--remote-debugging-pipe'];
    // Chromium's sandbox cannot start as root; only then is it switched off.
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    const child = spawn(executable, [...args, 'about:blank'], {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
    const browser = new Browser(child, profile);
    const {targetInfos} = await browser.send('Target.getTargets');
    const page = targetInfos.find((t) => t.type === 'page');
    const {sessionId} = await browser.send('Target.attachToTarget', {targetId: page.targetId, flatten: true});
    browser.session = sessionId;
    await browser.page('Page.enable');
    await browser.page('Runtime.enable');
    if (touch) {
      await browser.page('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
      await browser.page('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor: scale, mobile: true,
                                                                 screenWidth: width, screenHeight: height + screen_extra});
    }
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.next_id = 1;
    this.pending = new Map();
    this.listeners = [];
    this.stderr = '';
    this.exited = new Promise((resolve) => child.once('exit', resolve));
    child.stderr.on('data', (d) => { this.stderr = (this.stderr + d).slice(-4000); });
    child.once('exit', (code, signal) => {
      for (const {reject} of this.pending.values())
        reject(new Error(`chromium ended (${signal || code}): ${this.stderr.trim()}`));
      this.pending.clear();
    });
    let buffer = Buffer.alloc(0);
    child.stdio[4].on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      let end;
      while ((end = buffer.indexOf(0)) >= 0) {
        const message = JSON.parse(buffer.subarray(0, end).toString('utf8'));
        buffer = buffer.subarray(end + 1);
        this.receive(message);
      }
    });
    child.stdio[3].on('error', () => {});
  }

  receive(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      if (!waiting) return;
      this.pending.delete(message.id);
      if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
      else waiting.resolve(message.result);
    } else {
      for (const listener of this.listeners) listener(message);
    }
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.next_id++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, {resolve, reject, method});
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  // A command to the attached page.
  page(method, params = {}) { return this.send(method, params, this.session); }

  // Resolves with the first event of the page named `method` that satisfies `test`.
  event(method, test = () => true) {
    return new Promise((resolve) => {
      const listener = (message) => {
        if (message.sessionId !== this.session || message.method !== method || !test(message.params)) return;
        this.listeners.splice(this.listeners.indexOf(listener), 1);
        resolve(message.params);
      };
      this.listeners.push(listener);
    });
  }

  // The value of a JavaScript expression in the page (awaited if a promise).
  async evaluate(expression) {
    const {result, exceptionDetails} = await this.page('Runtime.evaluate',
      {expression, returnByValue: true, awaitPromise: true});
    if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description || exceptionDetails.text}`);
    return result.value;
  }

  // Loads `url`; throws when it fails or has not loaded within `timeout_ms`.
  async navigate(url, timeout_ms = 30000) {
    let timer;
    const late = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`${url}: not loaded within ${timeout_ms} ms`)), timeout_ms);
    });
    try {
      const loaded = this.event('Page.loadEventFired');
      const {errorText} = await Promise.race([this.page('Page.navigate', {url}), late]);
      if (errorText) throw new Error(`${url}: ${errorText}`);
      await Promise.race([loaded, late]);
    } finally {
      clearTimeout(timer);
    }
  }

  // Polls `expression` until it is truthy and gives its value; null after
  // `timeout_ms`. An expression that throws (the page is being replaced, or
  // is not the one expected) counts as not yet; the last error is kept in
  // last_error.
  async until(expression, timeout_ms) {
    const end = Date.now() + timeout_ms;
    this.last_error = '';
    for (;;) {
      const value = await this.evaluate(expression).catch((error) => {
        this.last_error = error.message.slice(-300);
        return null;
      });
      if (value) return value;
      if (Date.now() > end) return null;
      await new Promise((r) => setTimeout(r, 20));
    }
  }

  // As until(), but throws after `timeout_ms`.
  async wait_for(expression, timeout_ms, what) {
    const value = await this.until(expression, timeout_ms);
    if (!value) {
      throw new Error(`timed out after ${timeout_ms} ms waiting for ${what || expression}` +
                      (this.last_error ? ` (${this.last_error})` : ''));
    }
    return value;
  }

  // A key pressed and released, as a keyboard sends it; `modifiers` as the
  // protocol counts them (1 Alt, 2 Ctrl, 4 Meta, 8 Shift).
  async press(key, code, key_code, modifiers = 0) {
    const base = {key, code, windowsVirtualKeyCode: key_code, nativeVirtualKeyCode: key_code, modifiers};
    await this.page('Input.dispatchKeyEvent', {type: 'keyDown', ...base, ...(key.length === 1 ? {text: key} : {})});
    await this.page('Input.dispatchKeyEvent', {type: 'keyUp', ...base});
  }

  // Two clicks of the left button at (x, y) in CSS pixels, as a mouse sends
  // them: the page sees click, click and dblclick.
  async double_click(x, y) {
    for (const clickCount of [1, 2])
      for (const type of ['mousePressed', 'mouseReleased'])
        await this.page('Input.dispatchMouseEvent', {type, x, y, button: 'left', buttons: 1, clickCount});
  }

  // A finger's tap at (x, y) in CSS pixels, as a touch screen sends it (the
  // page sees pointer and touch events, then click); `count` 2: a double tap.
  async tap(x, y, count = 1) {
    for (let i = 0; i < count; ++i) {
      await this.page('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x, y}]});
      await this.page('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
    }
  }

  // The browser's own fullscreen (as its F11 or menu gives it), or its
  // window back to normal, as the page sees it: the window takes the screen.
  async browser_fullscreen(on) {
    const {targetInfos} = await this.send('Target.getTargets');
    const page = targetInfos.find((t) => t.type === 'page');
    const {windowId} = await this.send('Browser.getWindowForTarget', {targetId: page.targetId});
    await this.send('Browser.setWindowBounds', {windowId, bounds: {windowState: on ? 'fullscreen' : 'normal'}});
  }

  // A PNG of what the page shows, into `path`: all of the window, or the
  // rectangle `clip` ({x, y, width, height} in CSS pixels of the page).
  async screenshot(path, clip = undefined) {
    const {data} = await this.page('Page.captureScreenshot',
      {format: 'png', ...(clip ? {clip: {...clip, scale: 1}, captureBeyondViewport: true} : {})});
    writeFileSync(path, Buffer.from(data, 'base64'));
  }

  // The window's size in CSS pixels, as a phone's or a desktop's
  // (`mobile`: the page's viewport tag counts, as on a phone), on a screen
  // `screen_extra` higher.
  async resize(width, height, mobile = false, screen_extra = 80) {
    await this.page('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor: 0, mobile,
                                                           screenWidth: width, screenHeight: height + screen_extra});
  }

  // Every request of the page that failed or got an error status, and every
  // error the page's console shows, from now on.
  async watch_requests() {
    const failed = [], urls = new Map();
    this.listeners.push((m) => {
      if (m.sessionId !== this.session) return;
      if (m.method === 'Log.entryAdded' && m.params.entry.level === 'error' && m.params.entry.source !== 'network')
        failed.push(`console: ${m.params.entry.text}`);
      if (m.method === 'Runtime.consoleAPICalled' && m.params.type === 'error')
        failed.push(`console: ${m.params.args.map((a) => a.value ?? a.description).join(' ')}`);
      if (m.method === 'Network.requestWillBeSent') urls.set(m.params.requestId, m.params.request.url);
      if (m.method === 'Network.loadingFailed' && !m.params.canceled)
        failed.push(`${m.params.errorText} ${urls.get(m.params.requestId)}`);
      if (m.method === 'Network.responseReceived' && m.params.response.status >= 400)
        failed.push(`${m.params.response.status} ${m.params.response.url}`);
    });
    await this.page('Network.enable');
    await this.page('Log.enable');
    return failed;
  }

  // Closes the browser it started, by the protocol, and by its process id if
  // that does not end it; then removes the profile.
  async close() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      this.send('Browser.close').catch(() => {});
      const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
      await this.exited;
      clearTimeout(timer);
    }
    rmSync(this.profile, {recursive: true, force: true});
  }
}
