// Start-up sequence: remembered session, back-end session, game path, first render,
// the update check, and sign-out.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  calls, openPage, setUp, signedInAnswers, signedOutAnswers, storageOf, tearDown,
} from './harness.js';

before(setUp);
after(tearDown);

const saved = (obj) => JSON.stringify(obj);
const protectedForm = { username: 'Arthas', accountId: 7, savedToken: 'PROT' };

async function screenOf(page) {
  await page.locator('#app > *').first().waitFor();
  return (await page.locator('#page-login').count()) ? 'login' : 'main';
}

describe('remembered session', () => {
  const cases = [
    {
      name: 'empty storage and no back-end session: sign-in screen',
      storage: {},
      answers: signedOutAnswers(),
      screen: 'login',
      restore: null,
      storageAfter: {},
    },
    {
      name: 'empty storage, the back end still holds a session: main layout',
      storage: {},
      answers: signedInAnswers(),
      screen: 'main',
      restore: null,
      storageAfter: {},
    },
    {
      name: 'savedSession without rememberMe is not used',
      storage: { savedSession: saved(protectedForm) },
      answers: signedOutAnswers({ UnprotectToken: 'tok' }),
      screen: 'login',
      restore: null,
      unprotectCalls: 0,
      storageAfter: { savedSession: saved(protectedForm) },
    },
    {
      name: 'protected token restored',
      storage: { rememberMe: '1', savedSession: saved(protectedForm) },
      answers: signedOutAnswers({ UnprotectToken: 'tok' }),
      screen: 'main',
      restore: ['tok', 7, 'Arthas'],
      storageAfter: { rememberMe: '1', savedSession: saved(protectedForm) },
    },
    {
      name: 'token that cannot be unprotected: both keys forgotten',
      storage: { rememberMe: '1', savedSession: saved(protectedForm) },
      answers: signedOutAnswers({ UnprotectToken: '' }),
      screen: 'login',
      restore: null,
      storageAfter: {},
    },
    {
      name: 'older clear-token form rewritten protected at once',
      storage: { rememberMe: '1', savedSession: saved({ username: 'Arthas', accountId: 7, token: 'clear-tok' }) },
      answers: signedOutAnswers({ ProtectToken: 'NEWPROT' }),
      screen: 'main',
      restore: ['clear-tok', 7, 'Arthas'],
      protectCalls: [['clear-tok']],
      storageAfter: { rememberMe: '1', savedSession: saved({ username: 'Arthas', accountId: 7, savedToken: 'NEWPROT' }) },
    },
    {
      name: 'older form that cannot be protected: forgotten, restore goes on',
      storage: { rememberMe: '1', savedSession: saved({ username: 'Arthas', token: 'clear-tok' }) },
      answers: signedOutAnswers({ ProtectToken: '' }),
      screen: 'main',
      restore: ['clear-tok', 0, 'Arthas'],
      storageAfter: {},
    },
    {
      name: 'stored session that is not JSON is ignored and left',
      storage: { rememberMe: '1', savedSession: '{not json' },
      answers: signedOutAnswers(),
      screen: 'login',
      restore: null,
      storageAfter: { rememberMe: '1', savedSession: '{not json' },
    },
    {
      name: 'failing unprotect call is ignored: back-end session taken',
      storage: { rememberMe: '1', savedSession: saved(protectedForm) },
      answers: signedInAnswers({ UnprotectToken: { reject: 'refused' } }),
      screen: 'main',
      restore: null,
      storageAfter: { rememberMe: '1', savedSession: saved(protectedForm) },
    },
  ];

  for (const c of cases) {
    test(c.name, async () => {
      const page = await openPage({ storage: c.storage, answers: c.answers });
      assert.equal(await screenOf(page), c.screen);
      const restores = await calls(page, 'RestoreSession');
      assert.deepEqual(restores, c.restore ? [c.restore] : []);
      if (c.unprotectCalls !== undefined) assert.equal((await calls(page, 'UnprotectToken')).length, c.unprotectCalls);
      if (c.protectCalls) assert.deepEqual(await calls(page, 'ProtectToken'), c.protectCalls);
      const stored = await storageOf(page);
      assert.deepEqual(stored, c.storageAfter);
      assert.ok(!Object.values(stored).some((v) => v.includes('clear-tok')), 'clear token left in storage');
      if (c.screen === 'main') assert.ok((await calls(page, 'GetContacts')).length >= 1);
      assert.deepEqual(page.problems, []);
      await page.closeAll();
    });
  }
});

describe('game path at start-up', () => {
  const found = { found: true, exePath: 'C:\\WoW\\Wow.exe', variant: 'hd', dir: 'C:\\WoW' };
  const cases = [
    { name: 'no stored path: detection stores what it finds', storage: {}, valid: true, detect: found, validated: [], detected: 1, after: { wowPath: 'C:\\WoW\\Wow.exe', dlVariant: 'hd' } },
    { name: 'stored path still valid: no detection', storage: { wowPath: 'D:\\G\\Wow.exe' }, valid: true, detect: found, validated: [['D:\\G\\Wow.exe']], detected: 0, after: { wowPath: 'D:\\G\\Wow.exe' } },
    { name: 'stored path gone: forgotten, then detected', storage: { wowPath: 'D:\\G\\Wow.exe', dlVariant: 'standard' }, valid: false, detect: found, validated: [['D:\\G\\Wow.exe']], detected: 1, after: { wowPath: 'C:\\WoW\\Wow.exe', dlVariant: 'hd' } },
    { name: 'stored path check fails: forgotten, nothing found', storage: { wowPath: 'D:\\G\\Wow.exe' }, valid: { reject: 'x' }, detect: { found: false, exePath: '', variant: '', dir: '' }, validated: [['D:\\G\\Wow.exe']], detected: 1, after: {} },
    { name: 'found without variant keeps the chosen variant', storage: { dlVariant: 'hd' }, valid: true, detect: { ...found, variant: '' }, validated: [], detected: 1, after: { wowPath: 'C:\\WoW\\Wow.exe', dlVariant: 'hd' } },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const page = await openPage({ storage: c.storage, answers: signedOutAnswers({ ValidateWowPath: c.valid, AutoDetectWow: c.detect }) });
      await screenOf(page);
      assert.deepEqual(await calls(page, 'ValidateWowPath'), c.validated);
      assert.equal((await calls(page, 'AutoDetectWow')).length, c.detected);
      assert.deepEqual(await storageOf(page), c.after);
      await page.closeAll();
    });
  }
});

test('nothing is shown before the first render, which follows the install status', async () => {
  const page = await openPage({ answers: signedOutAnswers({ GetInstallInfo: { hold: true } }) });
  await page.waitForFunction(() => window.__host.heldCount('GetInstallInfo') === 1);
  assert.equal(await page.locator('#app').innerHTML(), '');
  await page.evaluate(() => window.__host.settle('GetInstallInfo', { os: 'windows', compatible: true }));
  await page.locator('#page-login').waitFor();
  await page.closeAll();
});

describe('update check', () => {
  for (const answers of [signedOutAnswers, signedInAnswers]) {
    test(`runs 2 s after the first render (${answers === signedInAnswers ? 'main layout' : 'sign-in screen'})`, async () => {
      const update = { update: true, latest: '1.0.17', download_url: 'https://x.test/u', release_notes: 'Notes' };
      const page = await openPage({ clock: true, answers: answers({ CheckForUpdate: update }) });
      await screenOf(page);
      await page.clock.runFor(1990);
      assert.equal((await calls(page, 'CheckForUpdate')).length, 0);
      await page.clock.runFor(20);
      assert.equal((await calls(page, 'CheckForUpdate')).length, 1);
      await page.locator('#update-banner').waitFor();
      await page.clock.runFor(10000);
      assert.equal((await calls(page, 'CheckForUpdate')).length, 1);
      await page.closeAll();
    });
  }
});

test('sign-out forgets the session and what KesNET showed, keeps the game keys', async () => {
  const contacts = [{ friend_id: 2, username: 'Jaina', online_total: 1, characters: null }];
  const page = await openPage({
    storage: { rememberMe: '1', savedSession: saved(protectedForm), wowPath: 'C:\\W\\Wow.exe', dlVariant: 'hd' },
    answers: signedOutAnswers({
      UnprotectToken: 'tok', GetContacts: contacts,
      GetMessages: [{ id: 1, mine: false, body: 'coucou', ts: 0 }],
      Login: { ok: true, username: 'Sylvanas', accountId: 9, token: 't2' },
    }),
  });
  await page.click('.rail-btn[data-page="kesnet"]');
  await page.click('.contact-item[data-id="2"]');
  await page.locator('.msg').waitFor();
  await page.click('#btn-logout');
  await page.locator('#page-login').waitFor();
  assert.equal((await calls(page, 'Logout')).length, 1);
  assert.deepEqual(await storageOf(page), { wowPath: 'C:\\W\\Wow.exe', dlVariant: 'hd' });

  await page.fill('#inp-user', 'Sylvanas');
  await page.fill('#inp-pass', 'secret-pass');
  await page.click('#btn-login');
  await page.click('.rail-btn[data-page="kesnet"]');
  await page.locator('#chat-empty').waitFor();
  assert.equal(await page.locator('.msg').count(), 0);
  await page.closeAll();
});
