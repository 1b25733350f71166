// Home page game bar: action area, detected block, variant, locate, install, play.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { calls, emit, openPage, setUp, signedInAnswers, signedOutAnswers, storageOf, tearDown } from './harness.js';

before(setUp);
after(tearDown);

const info = (std, hd, extra = {}) => ({ os: 'windows', compatible: true, installDir: 'C:\\K', standardInstalled: std, hdInstalled: hd, ...extra });
const progress = (p) => ({ percent: 0, speed: '', done: false, error: '', phase: '', exePath: '', ...p });

async function homePage(answers, storage = {}, options = {}) {
  const page = await openPage({ answers: signedInAnswers(answers), storage, ...options });
  await page.locator('#bnet-bottom-bar').waitFor();
  return page;
}

async function actionShown(page) {
  return page.$eval('#bnet-bottom-right', (el) => {
    if (el.querySelector('#bnet-compat-warn')) return `warn:${el.querySelector('#bnet-compat-warn').textContent}`;
    if (el.querySelector('#bnet-dl-bar-wrap')) return 'progress';
    if (el.querySelector('#btn-install')) return `install:${el.querySelector('#btn-install').textContent.trim()}`;
    if (el.querySelector('#bnet-play-wrap #btn-play')) return `play:${el.querySelector('#btn-play').textContent.trim()}`;
    return 'none';
  });
}

describe('action area', () => {
  const cases = [
    { name: 'install status failed', info: { reject: 'x' }, storage: {}, shown: 'warn:⚠ Windows uniquement' },
    { name: 'compatible flag false', info: info(true, true, { compatible: false }), storage: {}, shown: 'warn:⚠ Windows uniquement' },
    { name: 'no compatible flag, os windows', info: { os: 'windows', standardInstalled: false }, storage: {}, shown: 'install:INSTALLER' },
    { name: 'no compatible flag, other os', info: { os: 'linux', standardInstalled: true }, storage: {}, shown: 'warn:⚠ Windows uniquement' },
    { name: 'compatible other os, nothing installed, no path', info: info(false, false, { os: 'linux' }), storage: {}, shown: 'install:INSTALLER' },
    { name: 'hd chosen, hd missing, path set', info: info(true, false), storage: { dlVariant: 'hd', wowPath: 'C:\\W\\Wow.exe' }, shown: 'play:JOUER' },
    { name: 'hd chosen, only standard installed, no path', info: info(true, false), storage: { dlVariant: 'hd' }, shown: 'install:INSTALLER' },
    { name: 'standard installed, no path', info: info(true, false), storage: {}, shown: 'play:JOUER' },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const page = await homePage({ GetInstallInfo: c.info, ValidateWowPath: true }, c.storage);
      assert.equal(await actionShown(page), c.shown);
      assert.deepEqual(page.problems, []);
      await page.closeAll();
    });
  }
});

describe('detected block', () => {
  const long = 'Dossier_de_jeu_tres_long_29ch';
  const cases = [
    { path: 'C:\\Games\\WoW\\Wow.exe', variant: 'standard', name: 'Wow.exe', dir: '…WoW', title: 'C:\\Games\\WoW', icon: '◈', badge: 'STD' },
    { path: `D:\\${long}\\Wow.exe`, variant: 'hd', name: 'Wow.exe', dir: `D:\\${long}`, title: `D:\\${long}`, icon: '✦', badge: 'HD' },
    { path: '/home/p/jeux/<b>wow&amp;"\'/Wow.exe', variant: 'standard', name: 'Wow.exe', dir: '…<b>wow&amp;"\'', title: '/home/p/jeux/<b>wow&amp;"\'', icon: '◈', badge: 'STD' },
    { path: 'Wow.exe', variant: 'standard', name: 'Wow.exe', dir: '…Wow.exe', title: 'Wow.exe', icon: '◈', badge: 'STD' },
  ];
  for (const c of cases) {
    test(`${c.path} (${c.variant})`, async () => {
      const page = await homePage({ GetInstallInfo: info(false, false) }, { wowPath: c.path, dlVariant: c.variant });
      const shown = await page.$eval('#bnet-detected', (el) => ({
        name: el.querySelector('.bnet-detected-name').textContent,
        dir: el.querySelector('.bnet-detected-dir').textContent,
        title: el.querySelector('.bnet-detected-dir').title,
        icon: el.querySelector('.bnet-detected-icon').textContent,
        badge: el.querySelector('.bnet-detected-badge').textContent,
        hd: el.querySelector('.bnet-detected-badge').classList.contains('hd'),
      }));
      assert.deepEqual(shown, { name: c.name, dir: c.dir, title: c.title, icon: c.icon, badge: c.badge, hd: c.badge === 'HD' });
      assert.equal(await page.locator('#bnet-detected b').count(), 0);
      await page.closeAll();
    });
  }

  test('no path: "Non détecté"', async () => {
    const page = await homePage({});
    assert.equal(await page.textContent('#bnet-detected-none'), 'Non détecté');
    await page.closeAll();
  });
});

test('variant list: opens and closes, a choice is stored and re-reads the install status', async () => {
  const page = await homePage({ GetInstallInfo: { sequence: [info(false, false), info(false, true)] } });
  const hidden = () => page.$eval('#bnet-version-dropdown', (el) => el.hidden);
  assert.equal(await hidden(), true);
  await page.click('#bnet-version-btn');
  assert.equal(await hidden(), false);
  assert.deepEqual(await page.$$eval('.bnet-version-opt', (els) => els.map((e) => [e.dataset.variant, e.classList.contains('active'), e.querySelector('.bnet-vopt-check').textContent])),
    [['standard', true, '✓'], ['hd', false, '']]);
  await page.click('#bnet-top');
  assert.equal(await hidden(), true);
  await page.click('#bnet-version-btn');
  await page.click('.bnet-version-opt[data-variant="hd"]');
  await page.waitForFunction(() => document.querySelector('.bnet-version-name').textContent === 'World of Warcraft HD');
  assert.equal(await page.textContent('.bnet-version-sub'), 'Textures haute résolution · 23 GB');
  assert.equal((await storageOf(page)).dlVariant, 'hd');
  assert.equal((await calls(page, 'GetInstallInfo')).length, 2);
  assert.equal(await actionShown(page), 'play:JOUER');
  await page.closeAll();
});

describe('locate', () => {
  const cases = [
    {
      name: 'found: path and variant stored',
      locate: { found: true, exePath: 'E:\\WoW\\Wow.exe', variant: 'hd', dir: 'E:\\WoW' }, select: '',
      storage: { wowPath: 'C:\\Old\\Wow.exe' }, stored: { wowPath: 'E:\\WoW\\Wow.exe', dlVariant: 'hd' }, selects: 0, detected: 'Wow.exe',
    },
    {
      name: 'found without variant: standard',
      locate: { found: true, exePath: 'E:\\WoW\\Wow.exe', variant: '', dir: 'E:\\WoW' }, select: '',
      storage: { dlVariant: 'hd' }, stored: { wowPath: 'E:\\WoW\\Wow.exe', dlVariant: 'standard' }, selects: 0, detected: 'Wow.exe',
    },
    {
      name: 'folder without a game, then a file picked',
      locate: { found: false, exePath: '', variant: '', dir: 'E:\\Vide' }, select: 'E:\\Ailleurs\\WoW.exe',
      storage: {}, stored: { wowPath: 'E:\\Ailleurs\\WoW.exe' }, selects: 1, detected: 'WoW.exe',
    },
    {
      name: 'folder without a game, picker closed: not detected, stored path kept',
      locate: { found: false, exePath: '', variant: '', dir: 'E:\\Vide' }, select: '',
      storage: { wowPath: 'C:\\Old\\Wow.exe' }, stored: { wowPath: 'C:\\Old\\Wow.exe' }, selects: 1, detected: null,
    },
    {
      name: 'cancelled: nothing changes',
      locate: { found: false, exePath: '', variant: '', dir: '' }, select: '',
      storage: { wowPath: 'C:\\Old\\Wow.exe' }, stored: { wowPath: 'C:\\Old\\Wow.exe' }, selects: 0, detected: 'Wow.exe',
    },
    {
      name: 'failed call: nothing changes',
      locate: { reject: 'x' }, select: '',
      storage: { wowPath: 'C:\\Old\\Wow.exe' }, stored: { wowPath: 'C:\\Old\\Wow.exe' }, selects: 0, detected: 'Wow.exe',
    },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const page = await homePage({ LocateWowDir: c.locate, SelectWowExe: c.select, GetInstallInfo: info(false, false) }, c.storage);
      await page.click('#btn-locate');
      await page.waitForFunction(() => {
        const b = document.querySelector('#btn-locate');
        return b && !b.disabled && b.textContent.trim() === 'Localiser';
      });
      assert.deepEqual(await storageOf(page), c.stored);
      assert.equal((await calls(page, 'SelectWowExe')).length, c.selects);
      const name = await page.locator('.bnet-detected-name').count() ? await page.textContent('.bnet-detected-name') : null;
      assert.equal(name, c.detected);
      if (c.detected === null) assert.equal(await actionShown(page), 'install:INSTALLER');
      await page.closeAll();
    });
  }

  test('the button is disabled and reads "…" while the picker is open', async () => {
    const page = await homePage({ LocateWowDir: { hold: true } });
    await page.click('#btn-locate');
    assert.equal(await page.textContent('#btn-locate'), '…');
    assert.equal(await page.isDisabled('#btn-locate'), true);
    await page.closeAll();
  });
});

describe('play', () => {
  test('after a sign-in: auto-login with the typed password; a failure is alerted, then the button is back', async () => {
    const page = await openPage({
      answers: signedOutAnswers({
        Login: { ok: true, username: 'Arthas', accountId: 7, token: 't' },
        GetInstallInfo: info(true, false),
        LaunchWowAutoLogin: { ok: false, error: 'Chemin invalide' },
      }),
      storage: { wowPath: 'C:\\W\\Wow.exe' },
    });
    await page.fill('#inp-user', 'arthas');
    await page.fill('#inp-pass', 'p@ss');
    await page.click('#btn-login');
    const alerted = new Promise((resolve) => {
      page.once('dialog', async (d) => { resolve(d.message()); await d.accept(); });
    });
    await page.click('#btn-play');
    assert.equal(await alerted, 'Erreur : Chemin invalide');
    await page.waitForFunction(() => !document.querySelector('#btn-play').disabled);
    assert.equal((await page.textContent('#btn-play')).trim(), 'JOUER');
    assert.deepEqual(await calls(page, 'LaunchWowAutoLogin'), [['C:\\W\\Wow.exe', 'Arthas', 'p@ss']]);
    assert.deepEqual(await calls(page, 'LaunchWow'), []);
    await page.closeAll();
  });

  test('restored session: plain launch, the button stays busy for 10 s', async () => {
    const page = await homePage({ GetInstallInfo: info(true, false), LaunchWow: { ok: true } }, { wowPath: 'C:\\W\\Wow.exe' }, { clock: true });
    await page.click('#btn-play');
    await page.waitForFunction(() => window.__host.callsOf('LaunchWow').length === 1);
    assert.equal((await page.textContent('#btn-play')).trim(), '⟳ LANCEMENT…');
    await emit(page, 'kesnet:contacts', []);
    await page.clock.runFor(9900);
    assert.equal(await page.isDisabled('#btn-play'), true);
    await page.clock.runFor(200);
    assert.equal(await page.isEnabled('#btn-play'), true);
    assert.equal((await page.textContent('#btn-play')).trim(), 'JOUER');
    assert.deepEqual(await calls(page, 'LaunchWow'), [['C:\\W\\Wow.exe']]);
    await page.closeAll();
  });

  for (const picked of ['', 'F:\\Jeu\\Wow.exe']) {
    test(`no path yet: the click only opens the file picker (answer "${picked}")`, async () => {
      const page = await homePage({ GetInstallInfo: info(true, false), SelectWowExe: picked });
      await page.click('#btn-play');
      await page.waitForFunction(() => window.__host.callsOf('SelectWowExe').length === 1);
      if (picked) await page.locator('.bnet-detected-name').waitFor();
      assert.deepEqual(await storageOf(page), picked ? { wowPath: picked } : {});
      assert.deepEqual(await calls(page, 'LaunchWow'), []);
      await page.closeAll();
    });
  }
});

describe('install and progress', () => {
  test('two clicks start one download; progress is painted in place', async () => {
    const page = await homePage({ GetInstallInfo: info(false, false) }, { dlVariant: 'hd' });
    await page.dblclick('#btn-install');
    assert.deepEqual(await calls(page, 'DownloadClient'), [['hd']]);
    assert.equal(await page.textContent('#dl-phase'), 'Téléchargement…');
    assert.equal(await page.textContent('#dl-pct'), '0%');
    await page.evaluate(() => { document.querySelector('#dl-bar').dataset.mark = 'first'; });
    await page.evaluate(() => {
      for (let i = 0; i <= 2000; i++) {
        window.__host.emit('download:progress', { percent: i / 40, speed: `${i} KB/s`, done: false, error: '', phase: 'Téléchargement', exePath: '' });
      }
    });
    await page.waitForFunction(() => document.querySelector('#dl-pct').textContent === '50%');
    const painted = await page.evaluate(() => ({
      mark: document.querySelector('#dl-bar').dataset.mark,
      width: document.querySelector('#dl-bar').style.width,
      speed: document.querySelector('#dl-speed').textContent,
      phase: document.querySelector('#dl-phase').textContent,
    }));
    assert.deepEqual(painted, { mark: 'first', width: '50%', speed: '2000 KB/s', phase: 'Téléchargement' });
    await emit(page, 'download:progress', progress({ percent: 62.5, phase: 'Extraction' }));
    await page.waitForFunction(() => document.querySelector('#dl-pct').textContent === '63%');
    await page.closeAll();
  });

  test('an error ends the download, its text stays beside the button until the next click', async () => {
    const page = await homePage({ GetInstallInfo: info(false, false) });
    await page.click('#btn-install');
    await emit(page, 'download:progress', progress({ percent: 40, phase: 'x' }));
    await emit(page, 'download:progress', progress({ error: 'disque plein' }));
    assert.equal(await actionShown(page), 'install:INSTALLER');
    assert.equal(await page.textContent('#bnet-dl-error'), '⚠ disque plein');
    await emit(page, 'kesnet:contacts', []);
    assert.equal(await page.textContent('#bnet-dl-error'), '⚠ disque plein');
    await page.click('#bnet-top');
    assert.equal(await page.locator('#bnet-dl-error').count(), 0);
    await page.click('#btn-install');
    assert.equal((await calls(page, 'DownloadClient')).length, 2);
    await page.closeAll();
  });

  test('the last event reads the install status again and leads to play with its path', async () => {
    const page = await homePage({ GetInstallInfo: { sequence: [info(false, false), info(true, false)] } });
    await page.click('#btn-install');
    await emit(page, 'download:progress', progress({ percent: 100, done: true, phase: 'Terminé', exePath: 'C:\\K\\Wow.exe' }));
    await page.locator('#btn-play').waitFor();
    assert.equal((await storageOf(page)).wowPath, 'C:\\K\\Wow.exe');
    assert.equal(await page.textContent('.bnet-detected-name'), 'Wow.exe');
    assert.equal((await calls(page, 'GetInstallInfo')).length, 2);
    await page.closeAll();
  });

  test('progress while the sign-in screen is shown changes nothing on screen', async () => {
    const page = await openPage({ answers: signedOutAnswers() });
    await page.locator('#page-login').waitFor();
    await emit(page, 'download:progress', progress({ percent: 10 }));
    await emit(page, 'download:progress', progress({ error: 'x' }));
    await page.waitForTimeout(100);
    assert.equal(await page.locator('#bnet-bottom-bar').count(), 0);
    assert.deepEqual(page.problems, []);
    await page.closeAll();
  });
});
