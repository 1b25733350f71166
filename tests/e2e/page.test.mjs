// The page inside the real window: served from the launcher's own origin, kept there,
// and the only one that can reach the back end. Its storage lives in a folder named
// after the executable, so it survives a restart but not a rename.
import assert from 'node:assert/strict';
import { copyFileSync, readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import * as h from './harness.mjs';

after(() => h.stopDisplay());

// True when a file under dir holds the text (as UTF-8 or UTF-16).
function folderContains(dir, text) {
  const needles = [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
  for (const entry of readdirSync(dir, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    try {
      const data = readFileSync(path.join(entry.path, entry.name));
      if (needles.some((n) => data.includes(n))) return true;
    } catch { /* removed meanwhile */ }
  }
  return false;
}

describe('the page', { timeout: 120000 }, () => {
  let home;
  let s;

  before(async () => {
    home = h.makeHome();
    s = await h.startSession(home);
    await s.waitForPage();
  });

  after(async () => {
    await s.close();
    home.remove();
  });

  test('loads from the launcher origin with its title and style', async () => {
    assert.equal(await s.title(), 'Kestrale Launcher');
    assert.equal(await s.url(), 'kestrale://app/');
    assert.deepEqual(await s.execute(
      "return [document.documentElement.lang, !!document.getElementById('app'), getComputedStyle(document.body).backgroundColor];"),
      ['fr', true, 'rgb(10, 8, 16)']);
  });

  test('serves the files of the bundle and answers 404 for anything else', async () => {
    const load = (src) => s.executeAsync(
      `const done = arguments[arguments.length - 1]; const img = new Image();
       img.onload = () => done('loaded'); img.onerror = () => done('failed'); img.src = arguments[0];`, [src]);
    const icon = await s.execute("return document.querySelector('link[rel=icon]').getAttribute('href');");
    assert.equal(await load(icon), 'loaded');
    for (const missing of ['/assets/none.png', '/index.png', '/../index.html', '//app/index.html', 'kestrale://other/index.html']) {
      assert.equal(await load(missing), 'failed', missing);
    }
  });

  test('runs no inline script', async () => {
    const ran = await s.execute(`
      const el = document.createElement('script');
      el.textContent = 'window.__inlineRan = true;';
      document.head.appendChild(el);
      return window.__inlineRan === true;`);
    assert.equal(ran, false);
  });

  test('never navigates away and opens no window', async () => {
    const opened = await s.execute("return window.open('kestrale://app/') === null;");
    assert.equal(opened, true);
    for (const target of ['https://example.com/', 'file:///etc/passwd', 'about:blank']) {
      await s.execute('location.href = arguments[0];', [target]);
      await sleep(500);
      assert.equal(await s.url(), 'kestrale://app/', target);
      assert.equal(await s.execute('return !!window.kestraleHost;'), true);
    }
  });

  test('a frame gets no channel', async () => {
    const inFrame = await s.executeAsync(`
      const done = arguments[arguments.length - 1];
      const frame = document.createElement('iframe');
      frame.src = 'kestrale://app/';
      frame.onload = () => done(String(frame.contentWindow && frame.contentWindow.kestraleHost));
      document.body.appendChild(frame);
      setTimeout(() => done('no load'), 3000);`);
    assert.ok(['undefined', 'no load'].includes(inFrame), inFrame);
  });
});

describe('storage', { timeout: 180000 }, () => {
  let home;
  before(() => { home = h.makeHome(); });
  after(() => home.remove());

  async function withSession(binary, fn) {
    const s = await h.startSession(home, { binary });
    try {
      await s.waitForPage();
      return await fn(s);
    } finally {
      await s.close();
    }
  }

  test('survives a restart and lives in a 0700 folder named after the executable', async () => {
    const dir = path.join(home.env.XDG_DATA_HOME, path.basename(h.launcherPath()));
    // WebKit's storage process writes a change to disk a moment after it is made;
    // the session stays open until the key is in a file of the data folder.
    await withSession(h.launcherPath(), async (s) => {
      await s.execute("localStorage.setItem('e2e-probe', 'gardé');");
      await h.waitFor(() => folderContains(dir, 'e2e-probe'), { timeoutMs: 30000, what: 'the key on disk' });
    });
    const kept = await withSession(h.launcherPath(), (s) => s.execute("return localStorage.getItem('e2e-probe');"));
    assert.equal(kept, 'gardé');
    assert.equal(statSync(dir).mode & 0o777, 0o700);
  });

  test('a renamed executable starts with empty storage', async () => {
    const renamed = path.join(home.root, 'kestrale-renamed');
    copyFileSync(h.launcherPath(), renamed);
    const seen = await withSession(renamed, (s) => s.execute("return localStorage.getItem('e2e-probe');"));
    assert.equal(seen, null);
  });
});
