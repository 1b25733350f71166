// Installing the game client through the game bar of the real window, from the service
// double's download host, into a temporary home folder.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';

const kSlow = { timeoutMs: 30000 };
const kInstall = { timeoutMs: 120000 };
// Slow enough that the progress view is on screen for seconds, whatever the machine.
const kRate = 1000000;

after(() => h.stopDisplay());

const { textOf, exists, clickOn, waitShown, waitForFrames } = h;

async function signedInSession(home) {
  const s = await h.startSession(home);
  await s.waitForPage();
  await h.signIn(s, 'demo', 'kestrale-demo');
  await waitShown(s, '#btn-install', 'the install button');
  return s;
}

// Records the progress events as they arrive and every distinct state of the progress
// view as the page paints it (once per frame, so short phases may never be painted).
function watchProgress(s) {
  return s.execute(`
    window.__events = [];
    window.__painted = [];
    window.kestraleBackend.onEvent('download:progress', (p) => window.__events.push(p));
    new MutationObserver(() => {
      const pct = document.getElementById('dl-pct');
      if (!pct) return;
      const seen = {
        phase: document.getElementById('dl-phase').textContent,
        speed: document.getElementById('dl-speed').textContent,
        pct: pct.textContent,
        width: document.getElementById('dl-bar').style.width,
      };
      const last = window.__painted[window.__painted.length - 1];
      if (!last || JSON.stringify(last) !== JSON.stringify(seen)) window.__painted.push(seen);
    }).observe(document.getElementById('page-home'), { subtree: true, childList: true, characterData: true, attributes: true });`);
}

const distinctPhases = (events) => events.map((e) => e.phase).filter((p, i, all) => p !== all[i - 1]);
const seen = (s) => s.execute('return { events: window.__events, painted: window.__painted };');
const percentOf = (view) => Number(view.pct.replace('%', ''));
const installDir = (home) => path.join(home.env.HOME, 'Kestrale', 'WoW');

// Inside a describe: a service double, a fresh home and a signed-in launcher for its
// tests, ended after them. The fields are filled by the time the tests run.
function signedInLauncher() {
  const ctx = {};
  before(async () => {
    ctx.ds = await h.startFixedDevserver();
    ctx.home = h.makeHome();
    ctx.s = await signedInSession(ctx.home);
  });
  after(async () => {
    if (ctx.s) await ctx.s.close();
    if (ctx.ds) await ctx.ds.stop();
    if (ctx.home) ctx.home.remove();
  });
  return ctx;
}

describe('the standard client', { timeout: 300000 }, () => {
  const ctx = signedInLauncher();

  test('a 404 from the host brings back the install button, with the error beside it', async () => {
    const { ds, s, home } = ctx;
    await ds.addFault({ path: '/kestrale/WoW.zip', status: 404, body: '<html><body>Introuvable</body></html>', once: true });
    await clickOn(s, '#btn-install');
    const error = await h.waitFor(() => textOf(s, '#bnet-dl-error'), { ...kSlow, what: 'the error text' });
    assert.match(error, /^⚠ .*404/);
    assert.equal(await exists(s, '#btn-install'), true);
    assert.equal(await exists(s, '#bnet-dl-bar-wrap'), false);
    assert.equal(existsSync(path.join(installDir(home), 'Wow.exe')), false);
    assert.equal(existsSync(path.join(installDir(home), 'WoW.zip')), false);
  });

  test('installs with live progress, then offers play', async () => {
    const { ds, s, home } = ctx;
    await ds.addFault({ path: '/kestrale/WoW.zip', rateBytesPerSec: kRate });
    await watchProgress(s);
    await waitForFrames(s);
    await clickOn(s, '#btn-install');
    assert.equal(await exists(s, '#bnet-dl-error'), false, 'a new click clears the old error');
    await waitShown(s, '#btn-play', 'the play button', kInstall);

    const { events, painted } = await seen(s);
    assert.deepEqual(distinctPhases(events),
      ['Téléchargement WoW Standard', 'Extraction WoW Standard...', 'Installation terminée !']);
    const downloading = painted.filter((v) => v.phase === 'Téléchargement WoW Standard');
    assert.ok(downloading.filter((v) => percentOf(v) > 0 && percentOf(v) < 100).length >= 2,
      `painted live: ${JSON.stringify(painted)}`);
    assert.ok(downloading.some((v) => /^\d+(\.\d)? [KM]B\/s$/.test(v.speed)), JSON.stringify(downloading));
    const percents = downloading.map(percentOf);
    assert.deepEqual(percents, [...percents].sort((a, b) => a - b), 'progress only goes up');

    const dir = installDir(home);
    assert.ok(existsSync(path.join(dir, 'Wow.exe')));
    assert.ok(existsSync(path.join(dir, 'Data', 'frFR')), 'the nested game folder moved up');
    assert.deepEqual(readdirSync(dir).filter((n) => /\.(zip|7z)$/.test(n)), [], 'no archive left');
    assert.equal(existsSync(path.join(dir, '.kestrale-hd')), false, 'no HD marker after a standard install');
    assert.equal(await s.execute("return localStorage.getItem('wowPath');"), path.join(dir, 'Wow.exe'));
    assert.equal(await textOf(s, '.bnet-detected-name'), 'Wow.exe');
    const info = (await s.call('GetInstallInfo')).value;
    assert.equal(info.standardInstalled, true);
    assert.equal(info.hdInstalled, false);
  });
});

describe('the HD client', { timeout: 300000 }, () => {
  const ctx = signedInLauncher();

  test('chosen in the variant list, installs both archives and marks the folder', async () => {
    const { ds, s, home } = ctx;
    await ds.addFault({ path: '/kestrale/*', rateBytesPerSec: kRate });
    await clickOn(s, '#bnet-version-btn');
    await clickOn(s, '.bnet-version-opt[data-variant="hd"]');
    await h.waitFor(async () => (await textOf(s, '.bnet-version-name')) === 'World of Warcraft HD', { ...kSlow, what: 'the HD variant' });
    await watchProgress(s);
    await waitForFrames(s);
    await clickOn(s, '#btn-install');
    await waitShown(s, '#btn-play', 'the play button', kInstall);

    const { events, painted } = await seen(s);
    assert.deepEqual(distinctPhases(events), [
      'Téléchargement WoW Standard', 'Extraction WoW Standard...',
      'Téléchargement Pack HD', 'Extraction Pack HD...', 'Installation terminée !',
    ]);
    assert.ok(painted.some((v) => v.phase === 'Téléchargement WoW Standard' && percentOf(v) > 0 && percentOf(v) < 60), JSON.stringify(painted));
    assert.ok(painted.some((v) => v.phase === 'Téléchargement Pack HD' && percentOf(v) > 60 && percentOf(v) < 100), JSON.stringify(painted));

    const dir = installDir(home);
    assert.ok(existsSync(path.join(dir, 'Wow.exe')));
    assert.ok(existsSync(path.join(dir, 'Data', 'lichking.MPQ')));
    assert.deepEqual(readdirSync(dir).filter((n) => /\.(zip|7z)$/.test(n)), [], 'no archive left');
    assert.equal(readFileSync(path.join(dir, '.kestrale-hd'), 'utf8'), 'hd');
    assert.equal(await s.execute("return localStorage.getItem('dlVariant');"), 'hd');
    assert.equal(await textOf(s, '.bnet-detected-badge'), 'HD');
    const info = (await s.call('GetInstallInfo')).value;
    assert.equal(info.standardInstalled, true);
    assert.equal(info.hdInstalled, true);
  });
});
