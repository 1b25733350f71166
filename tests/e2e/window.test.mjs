// The real window on the X display: title, size, placement, frame behaviour.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import * as h from './harness.mjs';

const kTitle = 'Kestrale Launcher';

describe('the window', { timeout: 120000 }, () => {
  let home;
  let launcher;
  let id;
  let X;

  const xdotool = (...args) => h.run('xdotool', args.map(String), X);
  const geometry = () => h.windowGeometry(id);
  // Visible top-level windows: a popup menu would add one.
  const topLevels = async () => (await xdotool('search', '--onlyvisible', '--maxdepth', 1, '--class', '')).stdout
    .split('\n').filter(Boolean);
  // Drags with the left button from (x, y) by (dx, dy), in steps like a hand would.
  async function drag(x, y, dx, dy) {
    await xdotool('mousemove', x, y);
    await xdotool('mousedown', 1);
    await sleep(300);  // the page decides whether a press starts a move; a hand pauses as long
    for (let i = 1; i <= 5; i += 1) {
      await xdotool('mousemove', Math.round(x + (dx * i) / 5), Math.round(y + (dy * i) / 5));
      await sleep(50);
    }
    await xdotool('mouseup', 1);
  }

  before(async () => {
    X = { DISPLAY: await h.ensureDisplay() };
    home = h.makeHome();
    launcher = await h.spawnLauncher(home);
    id = await h.waitForWindow(kTitle);
    // The page paints after the first load; give it time so presses reach it.
    await h.waitFor(async () => (await h.run('xprop', ['-id', id, '_NET_WM_STATE'], X)).code === 0);
    await sleep(1500);
  });

  after(async () => {
    launcher.kill();
    await launcher.exited;
    home.remove();
    h.stopDisplay();
  });

  test('opens 1100 by 700, centred, with its title and no frame', async () => {
    const screen = await h.screenSize();
    const g = await geometry();
    assert.deepEqual([g.width, g.height], [1100, 700]);
    assert.ok(Math.abs(g.x - (screen.width - 1100) / 2) <= 1, `x ${g.x}`);
    assert.ok(Math.abs(g.y - (screen.height - 700) / 2) <= 1, `y ${g.y}`);
    assert.deepEqual(await h.visibleWindows(kTitle), [id]);
  });

  test('a right-click shows no menu', async () => {
    const g = await geometry();
    const before = await topLevels();
    await xdotool('mousemove', g.x + 500, g.y + 400, 'click', 3);
    await sleep(1000);
    assert.deepEqual(await topLevels(), before);
  });

  // Drags until the window's geometry changes (the page may still be painting its
  // first frame when the window appears); the geometry after the change.
  async function dragUntilChanged(from, dx, dy) {
    const g = await geometry();
    for (let attempt = 0; attempt < 5; attempt += 1) {
      await drag(from(g).x, from(g).y, dx, dy);
      const now = await h.waitFor(async () => {
        const n = await geometry();
        return n.x !== g.x || n.y !== g.y || n.width !== g.width || n.height !== g.height ? n : null;
      }, { timeoutMs: 2000, what: 'a change' }).catch(() => null);
      if (now) return { before: g, after: now };
    }
    throw new Error('the drag changed nothing');
  }

  test('dragging the title bar moves the window', async () => {
    const { before: g, after: moved } = await dragUntilChanged((w) => ({ x: w.x + 550, y: w.y + 15 }), -120, -60);
    assert.deepEqual([moved.x, moved.y, moved.width, moved.height], [g.x - 120, g.y - 60, 1100, 700]);
  });

  test('dragging the right edge resizes the window', async () => {
    const { before: g, after: resized } = await dragUntilChanged(
      (w) => ({ x: w.x + w.width - 2, y: w.y + 350 }), 100, 0);
    assert.deepEqual([resized.x, resized.y, resized.width, resized.height], [g.x, g.y, g.width + 100, g.height]);
  });

  test('cannot be made smaller than 900 by 600', async () => {
    await xdotool('windowsize', id, 500, 400);
    await sleep(500);
    const g = await geometry();
    assert.ok(g.width >= 900 && g.height >= 600, `${g.width}x${g.height}`);
  });
});
