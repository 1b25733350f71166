// Sign-in and registration screen.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { calls, kInviteUrl, openPage, setUp, signedOutAnswers, storageOf, tearDown } from './harness.js';

before(setUp);
after(tearDown);

async function loginScreen(answers, storage = {}) {
  const page = await openPage({ answers: signedOutAnswers(answers), storage });
  await page.locator('#btn-login').waitFor();
  return page;
}

async function toRegister(page) {
  await page.click('#link-to-register');
  await page.locator('#btn-register').waitFor();
}

describe('sign-in', () => {
  test('trims the name, keeps the password as typed, takes the service\'s spelling', async () => {
    const page = await loginScreen({ Login: { ok: true, username: 'Arthas', accountId: 7, token: 'tok', extra: 1 } });
    await page.fill('#inp-user', '  arthas ');
    await page.fill('#inp-pass', ' pass word ');
    await page.press('#inp-pass', 'Enter');
    await page.locator('#page-home').waitFor();
    assert.deepEqual(await calls(page, 'Login'), [['arthas', ' pass word ']]);
    assert.equal(await page.getAttribute('#btn-logout', 'title'), 'Déconnexion — Arthas');
    assert.equal(await page.textContent('#rail-avatar'), 'A');
    assert.ok((await calls(page, 'GetContacts')).length >= 1);
    assert.deepEqual(page.problems, []);
    await page.closeAll();
  });

  test('an empty field sends nothing and says nothing', async () => {
    const page = await loginScreen({ Login: { ok: false, error: 'x' } });
    for (const [user, pass] of [['', 'secret'], ['arthas', ''], ['   ', 'secret']]) {
      await page.fill('#inp-user', user);
      await page.fill('#inp-pass', pass);
      await page.click('#btn-login');
    }
    assert.deepEqual(await calls(page, 'Login'), []);
    assert.equal(await page.textContent('#login-error'), '');
    await page.closeAll();
  });

  const failures = [
    { answer: { ok: false, error: 'Mot de passe incorrect' }, shown: 'Mot de passe incorrect' },
    { answer: { ok: false, error: '' }, shown: 'Identifiants incorrects' },
    { answer: { ok: false }, shown: 'Identifiants incorrects' },
    { answer: null, shown: 'Identifiants incorrects' },
    { answer: { username: 'Arthas', token: 't' }, shown: 'Identifiants incorrects' },
    { answer: { ok: false, error: 'Serveur inaccessible' }, shown: 'Serveur inaccessible' },
    { answer: { reject: 'refused' }, shown: 'Identifiants incorrects' },
  ];
  for (const f of failures) {
    test(`failure ${JSON.stringify(f.answer)} shows "${f.shown}" and frees the button`, async () => {
      const page = await loginScreen({ Login: f.answer });
      await page.fill('#inp-user', 'arthas');
      await page.fill('#inp-pass', 'secret');
      await page.click('#btn-login');
      await page.waitForFunction((t) => document.querySelector('#login-error').textContent === t, f.shown);
      assert.equal(await page.isEnabled('#btn-login'), true);
      assert.equal(await page.textContent('#btn-login'), 'Se connecter');
      assert.equal(await page.inputValue('#inp-user'), 'arthas');
      await page.closeAll();
    });
  }

  test('the button reads "Connexion…" and is disabled while the answer is awaited', async () => {
    const page = await loginScreen({ Login: { hold: true } });
    await page.fill('#inp-user', 'arthas');
    await page.fill('#inp-pass', 'secret');
    await page.click('#btn-login');
    await page.press('#inp-pass', 'Enter');
    assert.equal(await page.textContent('#btn-login'), 'Connexion…');
    assert.equal(await page.isDisabled('#btn-login'), true);
    assert.equal((await calls(page, 'Login')).length, 1);
    await page.closeAll();
  });

  const remembering = [
    { name: 'ticked: protected token stored', tick: true, protect: 'PROT', before: {}, after: { rememberMe: '1', savedSession: JSON.stringify({ username: 'Arthas', accountId: 7, savedToken: 'PROT' }) } },
    { name: 'ticked but protection fails: nothing stored', tick: true, protect: '', before: {}, after: {} },
    { name: 'unticked: an earlier remembered session is removed', tick: false, protect: 'PROT', before: { rememberMe: '1', savedSession: '{"username":"Old"}' }, after: {} },
  ];
  for (const r of remembering) {
    test(`remember me — ${r.name}`, async () => {
      const answers = {
        Login: { ok: true, username: 'Arthas', accountId: 7, token: 'clear-tok' },
        ProtectToken: r.protect,
        UnprotectToken: '',
      };
      const page = await openPage({ answers: signedOutAnswers(answers), storage: r.before });
      await page.locator('#btn-login').waitFor();
      // With a stored rememberMe the box starts ticked; set it as the case wants.
      await page.setChecked('#chk-remember', r.tick);
      await page.fill('#inp-user', 'arthas');
      await page.fill('#inp-pass', 'secret');
      await page.click('#btn-login');
      await page.locator('#page-home').waitFor();
      const stored = await storageOf(page);
      delete stored.wowPath;
      assert.deepEqual(stored, r.after);
      assert.ok(!JSON.stringify(stored).includes('clear-tok'));
      assert.deepEqual(await calls(page, 'ProtectToken'), r.tick ? [['clear-tok']] : []);
      await page.closeAll();
    });
  }

  test('Enter in the name field moves to the password field', async () => {
    const page = await loginScreen({});
    await page.fill('#inp-user', 'arthas');
    await page.press('#inp-user', 'Enter');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'inp-pass');
    assert.deepEqual(await calls(page, 'Login'), []);
    await page.closeAll();
  });
});

describe('registration', () => {
  const checks = [
    { fields: ['', 'a@b.fr', 'password1', 'password1'], message: 'Tous les champs sont requis' },
    { fields: ['ab', 'a@b.fr', 'password1', 'password1'], message: 'Pseudo : 3-16 caractères (lettres, chiffres, _ et -)' },
    { fields: ['Arthés', 'a@b.fr', 'password1', 'password1'], message: 'Pseudo : 3-16 caractères (lettres, chiffres, _ et -)' },
    { fields: ['ar thas', 'a@b.fr', 'password1', 'password1'], message: 'Pseudo : 3-16 caractères (lettres, chiffres, _ et -)' },
    { fields: ['Arthas', 'a@bfr', 'password1', 'password1'], message: 'Email invalide' },
    { fields: ['Arthas', 'a b@c.fr', 'password1', 'password1'], message: 'Email invalide' },
    { fields: ['Arthas', 'a@b.fr', 'pass123', 'wrong'], message: 'Mot de passe : 8 caractères minimum' },
    { fields: ['Arthas', 'a@b.fr', 'password1', 'password2'], message: 'Les mots de passe ne correspondent pas' },
  ];
  test('field checks run in order, before any call', async () => {
    const page = await loginScreen({ Register: { ok: false, error: 'x' } });
    await toRegister(page);
    for (const c of checks) {
      const [user, email, pass, pass2] = c.fields;
      await page.fill('#inp-user', user);
      await page.fill('#inp-email', email);
      await page.fill('#inp-pass', pass);
      await page.fill('#inp-pass2', pass2);
      await page.click('#btn-register');
      assert.equal(await page.textContent('#login-error'), c.message, JSON.stringify(c.fields));
    }
    assert.deepEqual(await calls(page, 'Register'), []);
    assert.equal(await page.getAttribute('#inp-user', 'maxlength'), '16');
    await page.closeAll();
  });

  const answers = [
    { answer: { ok: false, error: 'Pseudo déjà pris' }, shown: 'Pseudo déjà pris' },
    { answer: { ok: false }, shown: 'Erreur lors de la création du compte' },
    { answer: null, shown: 'Erreur lors de la création du compte' },
  ];
  for (const a of answers) {
    test(`refused registration ${JSON.stringify(a.answer)} shows "${a.shown}"`, async () => {
      const page = await loginScreen({ Register: a.answer });
      await toRegister(page);
      await page.fill('#inp-user', ' Arthas ');
      await page.fill('#inp-email', ' a@b.c.fr ');
      await page.fill('#inp-pass', 'password1');
      await page.fill('#inp-pass2', 'password1');
      await page.press('#inp-pass2', 'Enter');
      await page.waitForFunction((t) => document.querySelector('#login-error').textContent === t, a.shown);
      assert.deepEqual(await calls(page, 'Register'), [['Arthas', 'a@b.c.fr', 'password1']]);
      assert.equal(await page.textContent('#btn-register'), 'Créer mon compte');
      assert.equal(await page.isEnabled('#btn-register'), true);
      await page.closeAll();
    });
  }

  test('a successful registration is always remembered, with the protected token only', async () => {
    const page = await loginScreen({
      Register: { ok: true, username: 'Arthas', accountId: 8, token: 'clear-tok' },
      ProtectToken: 'PROT',
    });
    await toRegister(page);
    await page.fill('#inp-user', 'Arthas');
    await page.fill('#inp-email', 'a@b.fr');
    await page.fill('#inp-pass', 'password1');
    await page.fill('#inp-pass2', 'password1');
    await page.click('#btn-register');
    await page.locator('#page-home').waitFor();
    const stored = await storageOf(page);
    assert.equal(stored.rememberMe, '1');
    assert.equal(stored.savedSession, JSON.stringify({ username: 'Arthas', accountId: 8, savedToken: 'PROT' }));
    await page.closeAll();
  });

  test('switching forms keeps the mode across sign-out and starts with empty fields', async () => {
    const page = await loginScreen({ Login: { ok: true, username: 'A', accountId: 1, token: 't' }, Register: { ok: true, username: 'Arthas', accountId: 8, token: 't' }, ProtectToken: 'P' });
    await toRegister(page);
    await page.fill('#inp-user', 'Arthas');
    await page.fill('#inp-email', 'a@b.fr');
    await page.fill('#inp-pass', 'password1');
    await page.fill('#inp-pass2', 'password1');
    await page.click('#btn-register');
    await page.click('#btn-logout');
    await page.locator('#btn-register').waitFor();
    assert.equal(await page.inputValue('#inp-user'), '');
    await page.click('#link-to-login');
    await page.locator('#btn-login').waitFor();
    assert.equal(await page.isChecked('#chk-remember'), false);
    await page.closeAll();
  });
});

test('the community button opens the invitation; the window buttons reach the shell', async () => {
  const page = await loginScreen({});
  await page.click('#btn-discord');
  await page.click('#btn-minimise');
  await page.click('#btn-close');
  assert.equal(await page.locator('#btn-maximise').count(), 0);
  assert.deepEqual(await page.evaluate(() => window.__host.shellCalls), [['openUrl', kInviteUrl], ['minimise'], ['quit']]);
  assert.equal(await page.getAttribute('#titlebar', 'data-drag-region'), '');
  assert.equal(await page.getAttribute('#spacer', 'data-drag-region'), '');
  await page.closeAll();
});
