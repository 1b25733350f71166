// End-to-end harness: the real launcher under Xvfb, driven through WebKitWebDriver.
// Plain fetch to the WebDriver protocol; no npm package needed.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const launcherPath = () => {
  const p = process.env.KESTRALE_LAUNCHER;
  if (!p || !existsSync(p)) throw new Error('KESTRALE_LAUNCHER must name the built kestrale-launcher');
  return path.resolve(p);
};

// Polls fn until it returns a truthy value; throws the last error after timeoutMs.
export async function waitFor(fn, { timeoutMs = 15000, stepMs = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (err) {
      last = err;
    }
    await sleep(stepMs);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}

// --- Page helpers (s is a Session) ----------------------------------------------------

export const textOf = (s, css) => s.execute(
  'const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', [css]);
export const exists = (s, css) => s.execute('return !!document.querySelector(arguments[0]);', [css]);
export const clickOn = async (s, css) => s.click(await s.find(css));
export const typeInto = async (s, css, text) => s.type(await s.find(css), text);
export const waitShown = (s, css, what = css, limits = { timeoutMs: 30000 }) =>
  waitFor(() => exists(s, css), { ...limits, what });

// Fills in and sends the sign-in form; what follows is the caller's to wait for.
export async function signIn(s, user, password) {
  await waitShown(s, '#btn-login');
  await typeInto(s, '#inp-user', user);
  await typeInto(s, '#inp-pass', password);
  await clickOn(s, '#btn-login');
}

// Right after the main layout appears, software rendering on a busy machine can take
// seconds per frame: resolves once the page draws frames again.
export function waitForFrames(s) {
  return waitFor(() => s.executeAsync(`
    const done = arguments[arguments.length - 1];
    let frames = 0;
    const t0 = performance.now();
    const step = () => { frames += 1; if (performance.now() - t0 < 500) requestAnimationFrame(step); else done(frames >= 8); };
    requestAnimationFrame(step);`), { timeoutMs: 60000, what: 'the page drawing frames' });
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// --- Display -------------------------------------------------------------------

let display = null;

// The X display for this run: $DISPLAY when the runner set one, else a private Xvfb.
export async function ensureDisplay() {
  if (display) return display.name;
  if (process.env.DISPLAY) {
    display = { name: process.env.DISPLAY, proc: null };
    return display.name;
  }
  let n = 90 + Math.floor(Math.random() * 100);
  while (existsSync(`/tmp/.X${n}-lock`) || existsSync(`/tmp/.X11-unix/X${n}`)) n += 1;
  const proc = spawn('Xvfb', [`:${n}`, '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  display = { name: `:${n}`, proc };
  await waitFor(() => existsSync(`/tmp/.X11-unix/X${n}`), { what: 'Xvfb' });
  // A real window manager, so size hints and moves behave as on a desktop.
  const wm = spawn('openbox', [], { env: { ...process.env, DISPLAY: `:${n}` }, stdio: 'ignore' });
  display.wm = wm;
  process.on('exit', () => { wm.kill(); proc.kill(); });
  process.on('SIGINT', () => process.exit(130));
  process.on('SIGTERM', () => process.exit(143));
  return display.name;
}

export function stopDisplay() {
  if (display && display.wm) display.wm.kill();
  if (display && display.proc) display.proc.kill();
  display = null;
}

// --- Per-test folders ----------------------------------------------------------

// A fresh HOME with its XDG folders; the environment the launcher sees.
export function makeHome() {
  const root = mkdtempSync(path.join(os.tmpdir(), 'kestrale-e2e-'));
  const dirs = {
    HOME: path.join(root, 'home'),
    XDG_DATA_HOME: path.join(root, 'home/.local/share'),
    XDG_CONFIG_HOME: path.join(root, 'home/.config'),
    XDG_CACHE_HOME: path.join(root, 'home/.cache'),
    XDG_RUNTIME_DIR: path.join(root, 'run'),
  };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true, mode: 0o700 });
  return { root, env: dirs, remove: () => rmSync(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 }) };
}

// The launcher's whole environment: nothing of the runner's leaks in but PATH.
// A value of null in extra removes that variable.
export async function baseEnv(home, extra = {}) {
  const env = {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    DISPLAY: await ensureDisplay(),
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
    ...home.env,
    ...extra,
  };
  for (const [k, v] of Object.entries(env)) if (v === null || v === undefined) delete env[k];
  return env;
}

// Runs the launcher directly (no WebDriver), under its own session bus.
export async function spawnLauncher(home, { binary = launcherPath(), args = [], env = {} } = {}) {
  const proc = spawn('dbus-run-session', ['--', binary, ...args], {
    env: await baseEnv(home, env),
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,  // its own process group, so the whole tree can be ended
  });
  const out = { stdout: '', stderr: '' };
  proc.stdout.on('data', (d) => { out.stdout += d; });
  proc.stderr.on('data', (d) => { out.stderr += d; });
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal, ...out })));
  // The launcher itself (dbus-run-session's child), for signals aimed at it alone.
  const launcherPid = () => waitFor(() => childPids(proc.pid).find((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === path.basename(binary).slice(0, 15);
    } catch {
      return false;
    }
  }), { what: 'the launcher process' });
  const kill = (signal = 'SIGKILL') => killGroup(proc, signal);
  return { proc, out, exited, kill, launcherPid };
}

// Pids of the direct children of pid.
export function childPids(pid) {
  const kids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) kids.push(Number(entry));
    } catch { /* gone meanwhile */ }
  }
  return kids;
}

// Ends a process started with detached: true and everything it started.
export function killGroup(proc, signal = 'SIGTERM') {
  try {
    process.kill(-proc.pid, signal);
  } catch { /* already gone */ }
}

// --- Windows (xdotool / xwininfo) ------------------------------------------------

export function run(cmd, args, env = {}) {
  return new Promise((resolve) => {
    const p = spawn(cmd, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    p.stdout.on('data', (d) => { stdout += d; });
    p.stderr.on('data', (d) => { stderr += d; });
    p.on('exit', (code) => resolve({ code, stdout, stderr }));
  });
}

// Window ids of the visible windows with this exact title.
export async function visibleWindows(title) {
  const d = await ensureDisplay();
  const r = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { DISPLAY: d });
  return r.stdout.split('\n').filter(Boolean);
}

// Waits for the first visible window with this title; its id.
export async function waitForWindow(title, timeoutMs = 30000) {
  return waitFor(async () => (await visibleWindows(title))[0], { timeoutMs, what: `the window "${title}"` });
}

export async function windowGeometry(id) {
  const d = await ensureDisplay();
  const r = await run('xwininfo', ['-id', id], { DISPLAY: d });
  const num = (label) => Number((r.stdout.match(new RegExp(`${label}:\\s+(-?\\d+)`)) || [])[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') };
}

export async function screenSize() {
  const d = await ensureDisplay();
  const r = await run('xwininfo', ['-root'], { DISPLAY: d });
  const num = (label) => Number((r.stdout.match(new RegExp(`${label}:\\s+(\\d+)`)) || [])[1]);
  return { width: num('Width'), height: num('Height') };
}

export async function screenshotRoot(file) {
  const d = await ensureDisplay();
  return run('import', ['-window', 'root', file], { DISPLAY: d });
}

// --- WebDriver -------------------------------------------------------------------

class Session {
  constructor(base, id, driver, home) {
    this.base = base;
    this.id = id;
    this.driver = driver;
    this.home = home;
  }

  async cmd(method, route, body) {
    const res = await fetch(`${this.base}/session/${this.id}${route}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${route}: ${json.value && json.value.message}`);
    return json.value;
  }

  execute(script, args = []) { return this.cmd('POST', '/execute/sync', { script, args }); }
  executeAsync(script, args = []) { return this.cmd('POST', '/execute/async', { script, args }); }
  title() { return this.cmd('GET', '/title'); }
  url() { return this.cmd('GET', '/url'); }
  async find(css) {
    const v = await this.cmd('POST', '/element', { using: 'css selector', value: css });
    return Object.values(v)[0];
  }
  click(element) { return this.cmd('POST', `/element/${element}/click`, {}); }
  type(element, text) { return this.cmd('POST', `/element/${element}/value`, { text }); }
  screenshot() { return this.cmd('GET', '/screenshot'); }  // base64 PNG of the page
  actions(actions) { return this.cmd('POST', '/actions', { actions }); }

  // Calls an operation through the page's own back-end module (automation builds):
  // {ok: true, value} or {ok: false, error}.
  call(op, ...args) {
    return this.executeAsync(
      `const [op, args, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
       window.kestraleBackend.App[op](...args).then(
         (value) => done({ ok: true, value: value === undefined ? '__undefined__' : value }),
         (err) => done({ ok: false, error: String(err && err.message), isError: err instanceof Error }));`,
      [op, args],
    );
  }

  // Sends a call straight through the channel, names and arguments unchecked.
  rawCall(op, args) {
    return this.executeAsync(
      `const [op, args, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
       window.kestraleHost.call(op, args).then(
         (value) => done({ ok: true, value: value === undefined ? '__undefined__' : value }),
         (err) => done({ ok: false, error: String(err && err.message), isError: err instanceof Error }));`,
      [op, args],
    );
  }

  // Waits until the page's back-end module is there (the page has loaded).
  waitForPage() {
    return waitFor(() => this.execute('return !!(window.kestraleBackend && window.kestraleHost);'), {
      what: 'the page',
    });
  }

  async close() {
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: 'DELETE' });
    } catch { /* the driver may already be gone */ }
    const gone = new Promise((resolve) => (this.driver.exitCode !== null ? resolve() : this.driver.on('exit', resolve)));
    killGroup(this.driver, 'SIGTERM');
    await gone;
    killGroup(this.driver, 'SIGKILL');  // anything left of the launcher's tree
  }
}

// Starts WebKitWebDriver (under its own session bus) and a session on a fresh
// launcher whose environment is the given home plus env. launcherEnv reaches the
// launcher only (through a small wrapper that execs it), not the driver: e.g. a proxy
// that must not carry the driver's own connection to the launcher.
export async function startSession(home, {
  binary = launcherPath(), env = {}, launcherEnv = null, browserName = 'kestrale-launcher',
} = {}) {
  if (launcherEnv) {
    const wrapper = path.join(home.root, 'launch-with-env.sh');
    const quote = (v) => `'${String(v).replace(/'/g, "'\\''")}'`;
    const entries = Object.entries(launcherEnv);
    // env takes its -u options before any assignment.
    const sets = [
      ...entries.filter(([, v]) => v === null).map(([k]) => `-u ${k}`),
      ...entries.filter(([, v]) => v !== null).map(([k, v]) => `${k}=${quote(v)}`),
    ];
    writeFileSync(wrapper, `#!/bin/sh\nexec env ${sets.join(' ')} ${quote(binary)} "$@"\n`, { mode: 0o755 });
    binary = wrapper;
  }
  const port = await freePort();
  const driver = spawn('dbus-run-session', ['--', 'WebKitWebDriver', `--port=${port}`], {
    env: await baseEnv(home, env),
    stdio: 'ignore',
    detached: true,
  });
  const base = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${base}/status`)).ok, { what: 'WebKitWebDriver' });
  const res = await fetch(`${base}/session`, {
    signal: AbortSignal.timeout(90000),  // a launcher that never comes up fails the test, not the run
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({
      capabilities: {
        alwaysMatch: {
          browserName,
          'webkitgtk:browserOptions': { binary, args: ['--automation'] },
        },
      },
    }),
  });
  const json = await res.json();
  if (!res.ok) {
    killGroup(driver);
    throw new Error(`new session: ${json.value && json.value.message}`);
  }
  return new Session(base, json.value.sessionId, driver, home);
}

// --- The service double --------------------------------------------------------

// Starts kestrale-devserver from $KESTRALE_DEVSERVER; null when it is not built.
export async function startDevserver(args = []) {
  const bin = process.env.KESTRALE_DEVSERVER;
  if (!bin || !existsSync(bin)) return null;
  const proc = spawn(bin, ['--port', '0', ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
  let text = '';
  const ports = await new Promise((resolve, reject) => {
    proc.stdout.on('data', (d) => {
      text += d;
      const lines = text.split('\n');
      if (lines.length >= 3) resolve([Number(lines[0]), Number(lines[1])]);
    });
    proc.on('exit', (code) => reject(new Error(`devserver exited with ${code}`)));
  });
  const [port, controlPort] = ports;
  return {
    port,
    controlPort,
    url: `http://127.0.0.1:${port}`,
    control: `http://127.0.0.1:${controlPort}`,
    stop: () => proc.kill('SIGTERM'),
  };
}

// The port that the dev build's addresses name (service and download host alike).
export const kDevserverPort = 47810;

// True while something accepts connections on 127.0.0.1:port.
function portTaken(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

// An exclusive lock on the fixed port for this run, held by a `flock` child: the kernel
// releases it when this process ends, however it ends.
function lockPort(port, waitMs) {
  const file = path.join(os.tmpdir(), `kestrale-e2e-port-${port}.lock`);
  const holder = spawn('flock', ['-x', '-w', String(Math.ceil(waitMs / 1000)), file, '-c', 'echo locked; exec cat >/dev/null'],
    { stdio: ['pipe', 'pipe', 'ignore'] });
  return new Promise((resolve, reject) => {
    holder.stdout.once('data', () => {
      // The lock alone never keeps this process alive.
      holder.unref();
      holder.stdin.unref();
      holder.stdout.unref();
      resolve({ release: () => holder.stdin.end() });
    });
    holder.once('exit', () => reject(new Error(`port ${port} stayed locked by another run`)));
  });
}

// The service double on a fixed port, with its control API. Runs that use the port wait
// for each other, and for any other program to leave it: the double's sockets allow a
// second server on the same port, which would silently take half of the requests. Ended
// when this process exits; stop() resolves once the port is free again.
export async function startFixedDevserver(port = kDevserverPort, args = [], { waitMs = 300000 } = {}) {
  const bin = process.env.KESTRALE_DEVSERVER;
  if (!bin || !existsSync(bin)) throw new Error('KESTRALE_DEVSERVER must name the built kestrale-devserver');
  const lock = await lockPort(port, waitMs);
  let ds;
  const keyDir = mkdtempSync(path.join(os.tmpdir(), 'kestrale-e2e-key-'));
  try {
    await waitFor(async () => !(await portTaken(port)),
      { timeoutMs: waitMs, stepMs: 1000, what: `port ${port} to be free of other programs` });
    const cache = path.join(os.tmpdir(), `kestrale-e2e-devserver-${process.getuid()}`);
    mkdirSync(cache, { recursive: true, mode: 0o700 });
    ds = await startDevserver(['--port', String(port), '--cache', cache, '--signing-key', path.join(keyDir, 'key'), ...args]);
  } catch (err) {
    lock.release();
    rmSync(keyDir, { recursive: true, force: true });
    throw err;
  }
  const onExit = () => ds.stop();
  process.on('exit', onExit);
  const control = async (method, route, body) => {
    const res = await fetch(`${ds.control}${route}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${route}: ${JSON.stringify(json)}`);
    return json;
  };
  return {
    ...ds,
    addFault: (fault) => control('POST', '/faults', fault),
    clearFaults: () => control('DELETE', '/faults'),
    log: async () => (await control('GET', '/log')).requests,
    clearLog: () => control('DELETE', '/log'),
    stop: async () => {
      process.off('exit', onExit);
      ds.stop();
      await waitFor(async () => !(await portTaken(port)), { what: 'the service double to end' });
      lock.release();
      rmSync(keyDir, { recursive: true, force: true });
    },
  };
}
