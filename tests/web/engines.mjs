// The page in other browser engines, each behind the same few calls:
//
//   firefox   Debian's firefox-esr, headless, driven by puppeteer-core over
//             WebDriver BiDi (headless it has no WebGL: the page presents
//             through its 2D context)
//   webkit    Debian's WebKitGTK (webkit2gtk-driver's WebKitWebDriver and
//             its MiniBrowser), driven by selenium-webdriver in a window on
//             an Xvfb screen of its own with openbox, so that the browser's
//             own F11 can be sent as a real key (xdotool)
//
// Each driver: navigate(url), evaluate(expression) (awaited when a promise),
// press(key, {alt}) for 'F11', 'Escape', 'Enter', ' ', 'p', '1'..'4',
// double_click(x, y), screenshot() (a PNG of the viewport, in CSS pixels at
// a device pixel ratio of 1), errors (the page's script and console errors),
// close(). `reduced_motion`: the engine tells the page the visitor asks for
// reduced motion.
import {execFileSync, spawn} from 'node:child_process';
import {mkdirSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:net';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

export const firefox_path = '/usr/bin/firefox-esr';
export const webkit_driver_path = '/usr/bin/WebKitWebDriver';
export const minibrowser_path = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

const wait = (ms) => new Promise((r) => setTimeout(r, ms));

// What the engine needs that is not there, or '' when it can run.
export async function missing(engine) {
  const {existsSync} = await import('node:fs');
  const need = engine === 'firefox' ? [firefox_path] : [webkit_driver_path, minibrowser_path, '/usr/bin/Xvfb',
                                                         '/usr/bin/openbox', '/usr/bin/xdotool'];
  const absent = need.filter((p) => !existsSync(p));
  if (absent.length) return `not installed: ${absent.join(', ')}`;
  try {
    await import(engine === 'firefox' ? 'puppeteer-core' : 'selenium-webdriver');
  } catch {
    return `the npm driver is not installed (npm ci --prefix tests/web)`;
  }
  return '';
}

export async function launch(engine, options = {}) {
  return engine === 'firefox' ? Firefox.launch(options) : WebKit.launch(options);
}

class Firefox {
  // `display`: a window on an X screen of its own instead of headless, for
  // what headless Firefox refuses (fullscreen: "Fullscreen request denied").
  static async launch({width = 1280, height = 900, reduced_motion = false, display = false} = {}) {
    const {default: puppeteer} = await import('puppeteer-core');
    const profile = mkdtempSync(join(tmpdir(), 'web-test-firefox-'));
    const env = {...process.env}, children = [];
    try {
      if (display) await x_screen(env, children);
      const browser = await puppeteer.launch({
        browser: 'firefox', executablePath: firefox_path, headless: !display, protocol: 'webDriverBiDi',
        userDataDir: profile, env, defaultViewport: null, args: [`--width=${width}`, `--height=${height}`],
        extraPrefsFirefox: {'ui.prefersReducedMotion': reduced_motion ? 1 : 0,
                            'full-screen-api.transition-duration.enter': '0 0',
                            'full-screen-api.transition-duration.leave': '0 0', 'full-screen-api.warning.timeout': 0,
                            'dom.user_activation.transient.timeout': 10}});
      const [page] = await browser.pages();
      await page.setViewport({width, height});
      const driver = new Firefox(browser, page, profile, children, env);
      page.on('pageerror', (error) => driver.errors.push(`script: ${error.message}`));
      page.on('console', (m) => { if (m.type() === 'error') driver.errors.push(`console: ${m.text()}`); });
      return driver;
    } catch (error) {
      children.reverse().forEach(stop);
      rmSync(profile, {recursive: true, force: true});
      throw error;
    }
  }

  constructor(browser, page, profile, children, env) {
    Object.assign(this, {browser, page, profile, children, env, errors: [], name: 'Firefox ESR'});
  }
  real_key(key) { real_key(this.env, 'firefox', key); }

  async navigate(url) { await this.page.goto(url, {waitUntil: 'load', timeout: 30000}); }
  async evaluate(expression) { return this.page.evaluate(expression); }
  async press(key, {alt = false} = {}) {
    const name = {Escape: 'Escape', F11: 'F11', Enter: 'Enter'}[key] || key;
    if (alt) await this.page.keyboard.down('Alt');
    await this.page.keyboard.press(name);
    if (alt) await this.page.keyboard.up('Alt');
  }
  async double_click(x, y) { await this.page.mouse.click(x, y, {count: 2}); }
  async screenshot() { return Buffer.from(await this.page.screenshot({type: 'png'})); }
  async close() {
    await this.browser.close().catch(() => {});
    this.children.reverse().forEach(stop);
    rmSync(this.profile, {recursive: true, force: true});
  }
}

// A free port on the loopback address.
function free_port() {
  return new Promise((resolve, reject) => {
    const server = createServer().listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      server.close(() => resolve(port));
    }).on('error', reject);
  });
}

// An X screen of its own (the display number Xvfb picks) with a window
// manager, so that a browser's fullscreen is the screen: DISPLAY set in env,
// the programs started added to children.
async function x_screen(env, children) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                     {stdio: ['ignore', 'ignore', 'ignore', 'pipe'], detached: true});
  children.push(xvfb);
  env.DISPLAY = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => { text += d; if (text.includes('\n')) resolve(`:${text.trim()}`); });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
  delete env.WAYLAND_DISPLAY;
  children.push(start('openbox', [], env));
  await wait(300);
}

// A key as the X server sends it to the browser's window (of that class):
// the browser's own keys (its F11) reach the browser, not the page.
function real_key(env, window_class, key) {
  execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--class', window_class, 'windowactivate', '--sync'],
               {env, timeout: 20000});
  execFileSync('sleep', ['0.5']);
  execFileSync('xdotool', ['key', key], {env, timeout: 20000});
}

// A program that ends with the driver: its process group is ended on close.
function start(command, args, env) {
  const child = spawn(command, args, {env, stdio: ['ignore', 'ignore', 'pipe'], detached: true});
  child.log = '';
  child.stderr.on('data', (d) => { child.log = (child.log + d).slice(-4000); });
  return child;
}
function stop(child) {
  if (child && child.exitCode === null) try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ }
}

class WebKit {
  static async launch({width = 1280, height = 900, reduced_motion = false} = {}) {
    const {Builder} = await import('selenium-webdriver');
    const home = mkdtempSync(join(tmpdir(), 'web-test-webkit-'));
    // WebKitGTK takes the visitor's wish for reduced motion from GTK's
    // animations setting.
    mkdirSync(join(home, 'config', 'gtk-3.0'), {recursive: true});
    writeFileSync(join(home, 'config', 'gtk-3.0', 'settings.ini'),
                  `[Settings]\ngtk-enable-animations=${reduced_motion ? 'false' : 'true'}\n`);
    const env = {...process.env, HOME: home, XDG_CONFIG_HOME: join(home, 'config'), XDG_CACHE_HOME: join(home, 'cache'),
                 XDG_DATA_HOME: join(home, 'data'), NO_AT_BRIDGE: '1', GDK_BACKEND: 'x11'};
    const children = [];
    try {
      await x_screen(env, children);
      const port = await free_port();
      const server = start(webkit_driver_path, [`--port=${port}`, '--host=127.0.0.1'], env);
      children.push(server);
      let driver;
      for (const end = Date.now() + 20000; !driver;) {
        try {
          driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
            browserName: 'MiniBrowser',
            'webkitgtk:browserOptions': {binary: minibrowser_path, args: ['--automation']}}).build();
        } catch (error) {
          if (Date.now() > end) throw new Error(`WebKitWebDriver: ${error.message} ${server.log}`);
          await wait(200);
        }
      }
      await driver.manage().window().setRect({x: 0, y: 0, width, height});
      return new WebKit(driver, children, home, env);
    } catch (error) {
      children.forEach(stop);
      rmSync(home, {recursive: true, force: true});
      throw error;
    }
  }

  constructor(driver, children, home, env) {
    Object.assign(this, {driver, children, home, env, errors: [], name: 'WebKitGTK'});
  }

  // Errors are collected by the page itself: WebDriver classic has no log.
  async navigate(url) {
    await this.driver.get(url);
    await this.driver.executeScript(`if (!window.engine_errors) {
      window.engine_errors = [];
      addEventListener('error', (e) => engine_errors.push('script: ' + e.message));
    }`);
  }
  async evaluate(expression) {
    const {value, error} = await this.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${expression})).then((value) => done({value: value === undefined ? null : value}),
                                                        (e) => done({error: String(e && e.stack || e)}));`);
    if (error) throw new Error(`${expression}: ${error}`);
    return value;
  }
  async press(key, {alt = false} = {}) {
    const {Key} = await import('selenium-webdriver');
    const code = {Escape: Key.ESCAPE, F11: Key.F11, Enter: Key.ENTER}[key] || key;
    const actions = this.driver.actions();
    if (alt) actions.keyDown(Key.ALT);
    actions.keyDown(code).keyUp(code);
    if (alt) actions.keyUp(Key.ALT);
    await actions.perform();
  }
  real_key(key) { real_key(this.env, 'MiniBrowser', key); }
  async double_click(x, y) {
    await this.driver.actions().move({x: Math.round(x), y: Math.round(y), origin: 'viewport'}).doubleClick().perform();
  }
  async screenshot() { return Buffer.from(await this.driver.takeScreenshot(), 'base64'); }
  async close() {
    await this.driver.quit().catch(() => {});
    this.children.reverse().forEach(stop);
    rmSync(this.home, {recursive: true, force: true});
  }
}
