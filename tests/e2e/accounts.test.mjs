// Sign-in, registration and KesNET through the real window, against the service double
// on the port that the dev build's addresses name.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import * as h from './harness.mjs';

const kSlow = { timeoutMs: 30000 };

after(() => h.stopDisplay());

// --- Small page helpers ------------------------------------------------------------

const { textOf, exists, clickOn, typeInto, waitShown, signIn } = h;
const storage = (s) => s.execute(
  'return Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)]));');

// Files under dir whose bytes hold text, as UTF-8 or as UTF-16 (how the web view's
// storage keeps values).
function filesHolding(dir, text) {
  const needles = [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
  const found = [];
  for (const entry of readdirSync(dir, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue;
    const file = path.join(entry.parentPath ?? entry.path, entry.name);
    let bytes;
    try {
      bytes = readFileSync(file);
    } catch {
      continue;  // removed meanwhile (journals)
    }
    if (needles.some((n) => bytes.includes(n))) found.push(file);
  }
  return found;
}

// --- The demo player -----------------------------------------------------------------

describe('the demo player', { timeout: 240000 }, () => {
  let ds;
  let home;
  let s;

  before(async () => {
    // The innkeeper answers after the send's own reload of the conversation, even on a
    // busy machine, so only the poller can bring the answer.
    ds = await h.startFixedDevserver(h.kDevserverPort, ['--reply-delay-ms', '6000']);
    home = h.makeHome();
    s = await h.startSession(home);
    await s.waitForPage();
  });

  after(async () => {
    if (s) await s.close();
    if (ds) await ds.stop();
    if (home) home.remove();
  });

  const refusals = [
    ['a wrong password', null, 'Identifiants incorrects'],
    ['a refusal with its own text',
      { status: 401, body: '{"ok":false,"error":"Compte suspendu jusqu\'à demain"}' },
      "Compte suspendu jusqu'à demain"],
  ];
  for (const [what, fault, shown] of refusals) {
    test(`${what} shows the service's error and keeps the form`, async () => {
      await ds.clearLog();
      if (fault) await ds.addFault({ path: '/api/launcher/auth', once: true, ...fault });
      await waitShown(s, '#btn-login');
      await s.execute("document.querySelector('#inp-user').value = ''; document.querySelector('#inp-pass').value = '';");
      await signIn(s, 'demo', 'pas-le-bon');
      await h.waitFor(async () => (await textOf(s, '#login-error')) === shown, { ...kSlow, what: `"${shown}"` });
      const sent = (await ds.log()).filter((r) => r.path === '/api/launcher/auth');
      assert.equal(sent.length, 1);
      assert.deepEqual(JSON.parse(sent[0].body), { username: 'demo', password: 'pas-le-bon' });
      assert.equal(await textOf(s, '#btn-login'), 'Se connecter');
      assert.equal(await s.execute("return document.querySelector('#inp-user').value;"), 'demo');
      assert.deepEqual(await s.call('GetSession'), { ok: true, value: null });
    });
  }

  test('signs in with the demo account', async () => {
    await ds.clearFaults();
    await s.execute("document.querySelector('#inp-user').value = ''; document.querySelector('#inp-pass').value = '';");
    await signIn(s, '  demo ', 'kestrale-demo');
    await waitShown(s, '#btn-logout', 'the main layout');
    assert.equal(await exists(s, '#page-login'), false);
    assert.equal(await textOf(s, '#rail-avatar'), 'D');
    const session = await s.call('GetSession');
    assert.equal(session.value.username, 'demo');
    assert.match(session.value.token, /^[0-9a-f]{64}$/);
  });

  test('a message to the innkeeper gets its answer on screen without a click', async () => {
    await clickOn(s, '.rail-btn[data-page="kesnet"]');
    await waitShown(s, '.contact-item[data-contact="Aubergiste"]');
    await clickOn(s, '.contact-item[data-contact="Aubergiste"]');
    await waitShown(s, '#chat-input');
    await typeInto(s, '#chat-input', 'Une chambre pour la nuit, s\'il vous plaît');
    await clickOn(s, '#btn-send');
    const lastShown = () => s.execute(
      `const all = document.querySelectorAll('#chat-msgs .msg');
       const last = all[all.length - 1];
       return last ? { mine: last.classList.contains('mine'), body: last.querySelector('.msg-bubble').textContent } : null;`);
    await h.waitFor(async () => (await lastShown())?.body === "Une chambre pour la nuit, s'il vous plaît",
      { ...kSlow, what: 'the message sent' });
    await ds.clearLog();
    assert.equal((await lastShown()).mine, true, 'no answer yet');
    // No more input: the poller's unread tick must bring the answer.
    const answer = await h.waitFor(async () => {
      const last = await lastShown();
      return last && !last.mine ? last.body : null;
    }, { ...kSlow, what: 'the answer' });
    assert.ok(answer.length > 0);
    const paths = (await ds.log()).map((r) => r.path);
    assert.ok(paths.includes('/api/me/social/messages/unread'), 'brought by the poller');
    assert.equal(paths.includes('/api/me/social/messages/send'), false);
  });

  test('adds a friend by name', async () => {
    assert.equal(await exists(s, '.contact-item[data-contact="Thalia"]'), false);
    await typeInto(s, '#inp-add-contact', ' Thalia \uE007');
    await waitShown(s, '.contact-item[data-contact="Thalia"]', 'Thalia in the list');
    assert.equal(await s.execute("return document.querySelector('#inp-add-contact').value;"), '');
    const contacts = await s.call('GetContacts');
    assert.ok(contacts.value.some((c) => c.username === 'Thalia'), 'kept by the service');
  });

  test('signing out stops the polling', async () => {
    // Polling is alive before the sign-out.
    await ds.clearLog();
    await h.waitFor(async () => (await ds.log()).some((r) => r.path.startsWith('/api/me/')),
      { timeoutMs: 15000, what: 'a poll' });
    await clickOn(s, '#btn-logout');
    await waitShown(s, '#page-login', 'the sign-in screen');
    assert.deepEqual(await s.call('GetSession'), { ok: true, value: null });
    // A request already on its way at the click may still land; after that, silence
    // for more than a whole poll period.
    await sleep(1000);
    await ds.clearLog();
    await sleep(6500);
    assert.deepEqual((await ds.log()).filter((r) => r.path.startsWith('/api/me/')).map((r) => r.path), []);
  });
});

// --- A new player ----------------------------------------------------------------------

describe('a new player', { timeout: 240000 }, () => {
  let ds;
  let home;
  let s;
  let token;

  before(async () => {
    ds = await h.startFixedDevserver();
    home = h.makeHome();
    s = await h.startSession(home);
    await s.waitForPage();
  });

  after(async () => {
    if (s) await s.close();
    if (ds) await ds.stop();
    if (home) home.remove();
  });

  test('registration signs in and remembers only the protected token', async () => {
    await waitShown(s, '#link-to-register');
    await clickOn(s, '#link-to-register');
    await waitShown(s, '#btn-register');
    await typeInto(s, '#inp-user', 'Voyageuse_42');
    await typeInto(s, '#inp-email', 'voyageuse@kestrale.test');
    await typeInto(s, '#inp-pass', 'cidre-et-chopes');
    await typeInto(s, '#inp-pass2', 'cidre-et-chopes');
    await clickOn(s, '#btn-register');
    await waitShown(s, '#btn-logout', 'the main layout');
    assert.equal(await textOf(s, '#rail-avatar'), 'V');

    const session = (await s.call('GetSession')).value;
    assert.equal(session.username, 'Voyageuse_42');
    token = session.token;
    assert.match(token, /^[0-9a-f]{64}$/);

    const kept = await storage(s);
    assert.equal(kept.rememberMe, '1');
    const saved = JSON.parse(kept.savedSession);
    assert.deepEqual(Object.keys(saved), ['username', 'accountId', 'savedToken']);
    assert.equal(saved.username, 'Voyageuse_42');
    assert.equal(saved.accountId, session.accountId);
    assert.ok(!saved.savedToken.includes(token));
    assert.equal((await s.call('UnprotectToken', saved.savedToken)).value, token);
    for (const value of Object.values(kept)) assert.ok(!value.includes(token));

    // On disk: the protected form is there (so the search looks in the right place),
    // the clear token nowhere in the home folder.
    await h.waitFor(() => filesHolding(home.root, saved.savedToken).length > 0,
      { ...kSlow, what: 'the stored session on disk' });
    assert.deepEqual(filesHolding(home.root, token), []);
  });

  test('the session is restored after a restart, still without a clear token on disk', async () => {
    assert.ok(token, 'needs the registration');
    await s.close();
    s = await h.startSession(home);
    await s.waitForPage();
    await waitShown(s, '#btn-logout', 'the main layout without signing in');
    assert.equal(await exists(s, '#page-login'), false);
    assert.equal(await textOf(s, '#rail-avatar'), 'V');
    const session = (await s.call('GetSession')).value;
    assert.equal(session.username, 'Voyageuse_42');
    assert.equal(session.token, token);
    // The restored token works: the poller's requests carry it and are accepted.
    await ds.clearLog();
    const poll = await h.waitFor(async () => (await ds.log()).find((r) => r.path.startsWith('/api/me/')),
      { timeoutMs: 15000, what: 'a poll' });
    assert.equal(poll.headers.authorization, `Bearer ${token}`);
    assert.deepEqual(filesHolding(home.root, token), []);
  });
});
