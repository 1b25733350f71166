// The channel between the page and App, through the real window: calls round-trip,
// refusals reject, slow calls never hold up others, events arrive in order as data.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';

describe('the bridge', { timeout: 180000 }, () => {
  let home;
  let service;
  let s;

  before(async () => {
    // The build's service address is the double on its fixed port.
    service = await h.startFixedDevserver();
    home = h.makeHome();
    s = await h.startSession(home);
    await s.waitForPage();
  });

  after(async () => {
    if (s) await s.close();
    if (service) await service.stop();
    home.remove();
    h.stopDisplay();
  });

  test('calls round-trip with their answers as data', async () => {
    const protectedText = await s.call('ProtectToken', 'jeton-é ✓');
    assert.equal(protectedText.ok, true);
    assert.equal(typeof protectedText.value, 'string');
    assert.notEqual(protectedText.value, '');
    assert.deepEqual(await s.call('UnprotectToken', protectedText.value), { ok: true, value: 'jeton-é ✓' });
    assert.deepEqual(await s.call('UnprotectToken', 'pas du base64 !'), { ok: true, value: '' });
    assert.deepEqual(await s.call('GetSession'), { ok: true, value: null });
    assert.deepEqual(await s.call('Logout'), { ok: true, value: '__undefined__' });
  });

  const refusals = [
    ['an unknown operation', 'Nope', []],
    ['too few arguments', 'Login', ['alice']],
    ['too many arguments', 'GetSession', [1]],
    ['a number for a text', 'Login', ['alice', 42]],
    ['a text for an integer', 'GetMessages', ['7']],
    ['a fraction for an integer', 'RestoreSession', ['jeton', 1.5, 'alice']],
    ['arguments that are not a list', 'Login', 'alice'],
  ];
  for (const [what, op, args] of refusals) {
    test(`a call with ${what} is refused with an Error, without running`, async () => {
      const before = (await service.log()).length;
      const r = await s.rawCall(op, args);
      assert.equal(r.ok, false);
      assert.equal(r.isError, true);
      assert.ok(r.error.length > 0);
      assert.equal((await service.log()).length, before, 'nothing reached the service');
      assert.deepEqual(await s.call('GetSession'), { ok: true, value: null }, 'nobody signed in');
    });
  }

  for (const address of ['file:///etc/passwd', 'javascript:alert(1)', 'kestrale://app/', 'ftp://example.com/', '']) {
    test(`openUrl refuses "${address}"`, async () => {
      const r = await s.executeAsync(
        `const done = arguments[arguments.length - 1];
         window.kestraleHost.shell('openUrl', arguments[0]).then(() => done('opened'), (e) => done(e instanceof Error ? 'refused' : 'odd'));`,
        [address]);
      assert.equal(r, 'refused');
    });
  }

  test('a call answers at once while twenty slow ones are in flight', async () => {
    await service.clearLog();
    await service.addFault({ path: '/api/launcher/auth', delayMs: 120000 });
    const held = async () => (await service.log()).filter((r) => r.path === '/api/launcher/auth').length;
    try {
      await s.execute(`
        window.__slow = [];
        for (let i = 0; i < 20; i += 1) {
          window.kestraleBackend.App.Login('alice' + i, 'secret').then((v) => window.__slow.push(v), (e) => window.__slow.push(String(e)));
        }`);
      await h.waitFor(async () => (await held()) === 20, { timeoutMs: 30000, what: 'twenty sign-ins held by the service' });
      const fast = await s.executeAsync(`
        const done = arguments[arguments.length - 1];
        window.kestraleBackend.App.UnprotectToken('').then((v) => done({ v, slowSettled: window.__slow.length }));`);
      assert.deepEqual(fast, { v: '', slowSettled: 0 });
    } finally {
      await service.clearFaults();  // ends the held answers
    }
    const slow = await h.waitFor(async () => {
      const got = await s.execute('return window.__slow;');
      return got.length === 20 ? got : null;
    }, { timeoutMs: 60000, what: 'the slow answers' });
    for (const answer of slow) assert.equal(answer.ok, false);
  });

  test('events reach the page in emit order with their payload as data', async () => {
    // The service refuses the made-up token: every poll pushes 0 and null.
    await s.execute(`
      window.__events = [];
      for (const name of ['kesnet:unread', 'kesnet:contacts']) {
        window.kestraleBackend.onEvent(name, (payload) => window.__events.push([name, payload]));
      }`);
    await s.call('RestoreSession', 'jeton', 7, 'alice');
    const events = await h.waitFor(async () => {
      const got = await s.execute('return window.__events;');
      return got.length >= 4 ? got : null;
    }, { timeoutMs: 30000, what: 'two poller ticks' });
    await s.call('Logout');
    assert.deepEqual(events.slice(0, 4), [
      ['kesnet:unread', 0], ['kesnet:contacts', null], ['kesnet:unread', 0], ['kesnet:contacts', null],
    ]);
  });
});

// Until the download lands, DownloadClient answers its failure form without an event.
const downloadPending = (() => {
  try {
    const notYet = readFileSync(new URL('../../src/app/not_yet.cpp', import.meta.url), 'utf8');
    return notYet.includes('App::DownloadClient') ? 'DownloadClient is not implemented yet' : false;
  } catch {
    return false;
  }
})();

describe('a download that cannot start', { timeout: 120000, skip: downloadPending }, () => {
  test('reaches the page as one "download:progress" event with its error', async () => {
    const home = h.makeHome();
    // A home folder under a file: the install folder cannot be created.
    writeFileSync(path.join(home.root, 'a-file'), '');
    const s = await h.startSession(home, { launcherEnv: { HOME: path.join(home.root, 'a-file', 'home') } });
    try {
      await s.waitForPage();
      await s.execute(`
        window.__progress = [];
        window.kestraleBackend.onEvent('download:progress', (p) => window.__progress.push(p));`);
      await s.call('DownloadClient', 'standard');
      const [event] = await h.waitFor(async () => {
        const got = await s.execute('return window.__progress;');
        return got.length ? got : null;
      }, { what: 'the progress event' });
      assert.notEqual(event.error, '');
      assert.deepEqual({ ...event, error: '' },
        { percent: 0, speed: '', done: false, error: '', phase: '', exePath: '' });
    } finally {
      await s.close();
      home.remove();
    }
  });
});
