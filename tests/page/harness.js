// Shared set-up for page tests: the bundled page served on 127.0.0.1 with the
// launcher's Content-Security-Policy, headless Chromium, and the scripted host.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { installFakeHost } from './fake_host.js';

const here = dirname(fileURLToPath(import.meta.url));
export const kServiceUrl = 'https://service.test';
export const kInviteUrl = 'https://invite.test/kestrale';

export const kCsp = "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' http: https: data:; "
  + "font-src 'self'; connect-src 'none'; object-src 'none'; base-uri 'none'; frame-src 'none'";

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.png': 'image/png', '.webp': 'image/webp', '.otf': 'font/otf',
};

function distFolder() {
  if (process.env.KESTRALE_PAGE_DIST) return process.env.KESTRALE_PAGE_DIST;
  const out = mkdtempSync(join(tmpdir(), 'kestrale-page-'));
  execFileSync(join(here, '../../frontend/build.sh'),
    [out, `--service-url=${kServiceUrl}`, `--invite-url=${kInviteUrl}`], { stdio: 'inherit' });
  process.env.KESTRALE_PAGE_DIST = out;
  return out;
}

// Serves dist/ at / and the page's source modules at /src/ (for pure helpers).
function startServer(dist) {
  const roots = [['/src/', join(here, '../../frontend/src')], ['/', dist]];
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const [prefix, root] = roots.find(([p]) => path.startsWith(p));
    const rel = path === '/' ? 'index.html' : path.slice(prefix.length);
    const file = normalize(join(root, rel));
    if (!file.startsWith(root) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
      'Content-Security-Policy': kCsp,
    });
    res.end(readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

let shared = null;

// One server and one browser per test file.
export async function setUp() {
  const dist = distFolder();
  const server = await startServer(dist);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  shared = { server, browser, base: `http://127.0.0.1:${server.address().port}` };
  return shared;
}

export async function tearDown() {
  await shared?.browser.close();
  shared?.server.close();
  shared = null;
}

// A fresh page with the scripted host. Returns the page and the list of problems the
// page reported (script errors, CSP refusals), which tests expect to stay empty.
export async function openPage({ answers = {}, storage = {}, clock = false, viewport, timezoneId } = {}) {
  const context = await shared.browser.newContext({ viewport: viewport ?? { width: 1100, height: 700 }, timezoneId });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (err) => problems.push(`pageerror: ${err.message}`));
  page.on('console', (msg) => {
    // News pictures point outside; that they cannot load here is not the page's fault.
    if (msg.type() === 'error' && !msg.text().includes('ERR_NAME_NOT_RESOLVED')) problems.push(`console: ${msg.text()}`);
  });
  if (clock) {
    // Page time stands still from here on; tests move it with page.clock.runFor.
    await page.clock.install({ time: new Date('2026-03-01T10:00:00Z') });
    await page.clock.pauseAt(new Date('2026-03-01T10:00:01Z'));
  }
  await page.addInitScript(installFakeHost, { answers, storage });
  await page.goto(`${shared.base}/`, { waitUntil: 'domcontentloaded' });
  page.problems = problems;
  page.closeAll = () => context.close();
  return page;
}

// The answers of a back end that holds no session and finds no game.
export function signedOutAnswers(extra = {}) {
  return {
    GetSession: null,
    GetInstallInfo: { os: 'windows', compatible: true, installDir: 'C:\\Kestrale', standardInstalled: false, hdInstalled: false },
    ValidateWowPath: true,
    AutoDetectWow: { found: false, exePath: '', variant: '', dir: '' },
    CheckForUpdate: { update: false, error: '' },
    GetContacts: [],
    GetNews: [],
    ...extra,
  };
}

// The same back end with a session already held.
export function signedInAnswers(extra = {}) {
  return signedOutAnswers({
    GetSession: { token: 'tok-1', accountId: 7, username: 'Arthas' },
    ...extra,
  });
}

export async function calls(page, op) {
  return page.evaluate((name) => window.__host.callsOf(name), op);
}

export async function emit(page, name, payload) {
  await page.evaluate(([n, p]) => window.__host.emit(n, p), [name, payload]);
}

export async function storageOf(page) {
  return page.evaluate(() => Object.fromEntries(Object.entries(localStorage)));
}
