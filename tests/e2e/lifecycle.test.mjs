// How the launcher process starts and ends, run directly (no WebDriver).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, describe, test } from 'node:test';

import * as h from './harness.mjs';

const kTitle = 'Kestrale Launcher';

after(() => h.stopDisplay());

async function withLauncher(options, fn) {
  const home = h.makeHome();
  const l = await h.spawnLauncher(home, options);
  try {
    return await fn(l, home);
  } finally {
    l.kill();
    await l.exited;
    home.remove();
  }
}

describe('ending the process', { timeout: 60000 }, () => {
  for (const signal of ['SIGTERM', 'SIGINT']) {
    test(`${signal} writes the shutdown line and exits with 0`, async () => {
      await withLauncher({}, async (l) => {
        await h.waitForWindow(kTitle);
        process.kill(await l.launcherPid(), signal);
        const end = await l.exited;
        assert.equal(end.code, 0);
        assert.ok(end.stderr.includes('\nCtrl+C detected. Shutting down...\n'), end.stderr);
      });
    });
  }

  test('a close through the system (delete event) exits with 0', async () => {
    await withLauncher({}, async (l) => {
      const id = await h.waitForWindow(kTitle);
      // The window manager's close key sends the delete event, as a user's close does.
      await h.run('xdotool', ['windowactivate', '--sync', id, 'key', 'alt+F4'], { DISPLAY: await h.ensureDisplay() });
      const end = await l.exited;
      assert.equal(end.code, 0);
      assert.ok(!end.stderr.includes('Shutting down'), end.stderr);
    });
  });
});

describe('when the host cannot run', { timeout: 60000 }, () => {
  test('without a display: an "Error: " line and exit code 0', async () => {
    await withLauncher({ env: { DISPLAY: null, WAYLAND_DISPLAY: null } }, async (l) => {
      const end = await l.exited;
      assert.equal(end.code, 0);
      assert.match(end.stderr, /^Error: \S.*\n$/m);
    });
  });

  test('a WebKitGTK runtime older than the build needs: "Error: " naming both versions, exit 0', async () => {
    const need = execFileSync('pkg-config', ['--modversion', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim();
    const home = h.makeHome();
    const shim = path.join(home.root, 'old_webkit.so');
    const source = path.join(home.root, 'old_webkit.c');
    writeFileSync(source, [
      'unsigned webkit_get_major_version(void) { return 2; }',
      'unsigned webkit_get_minor_version(void) { return 0; }',
      'unsigned webkit_get_micro_version(void) { return 1; }',
    ].join('\n'));
    execFileSync('cc', ['-shared', '-fPIC', '-o', shim, source]);
    await withLauncher({ env: { LD_PRELOAD: shim } }, async (l) => {
      const end = await l.exited;
      assert.equal(end.code, 0);
      const line = end.stderr.split('\n').find((s) => s.startsWith('Error: '));
      assert.ok(line, end.stderr);
      assert.ok(line.includes('2.0.1') && line.includes(need), line);
      assert.deepEqual(await h.visibleWindows(kTitle), []);
    });
    home.remove();
  });

  test('the web view cannot be made (its data folder is taken by a file): exit 1, no window', async () => {
    const home = h.makeHome();
    writeFileSync(path.join(home.env.XDG_DATA_HOME, path.basename(h.launcherPath())), 'not a folder');
    const l = await h.spawnLauncher(home);
    const end = await l.exited;
    home.remove();
    assert.equal(end.code, 1);
    assert.ok(!end.stderr.includes('Error: '), end.stderr);
    assert.deepEqual(await h.visibleWindows(kTitle), []);
  });
});
