// Benchmark: a large client downloaded through the real window while the page shows
// live progress and answers bridge calls, against `curl -o` of the same file; then its
// unpacking against a bare `7z x` of that file.
//
//   KESTRALE_LAUNCHER=build/e2e-rel/src/host/gtk/kestrale-launcher \
//   KESTRALE_DEVSERVER=build/e2e/tools/devserver/kestrale-devserver \
//   bench/steady-memory node bench/install_window/run.mjs [--client-size 600M] [--runs 3]
//
// (bench/steady-memory holds a virtual machine's free page reporting off for the run:
// without it the unpacking figures measure when memory was last freed.)
//
// Needs an automation build whose addresses name the service double on 127.0.0.1:47810
// (the dev preset); for throughput figures, an optimised one:
//   cmake --preset dev -B build/e2e-rel -DCMAKE_BUILD_TYPE=Release
// Prints the figures; exits 1 when a goal is missed.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { parseArgs } from 'node:util';

import * as h from '../../tests/e2e/harness.mjs';

const { values: opts } = parseArgs({
  options: {
    'client-size': { type: 'string', default: '600M' },
    runs: { type: 'string', default: '3' },
    'call-every-ms': { type: 'string', default: '200' },
  },
});
const kRatioGoal = 0.9;
const kCallGoalMs = 100;
const kUnpackGoal = 1.05;

function curlOnce(url, file, { keep = false } = {}) {
  const r = spawnSync('curl', ['-sS', '-o', file, '-w', '%{size_download} %{time_total}', url], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`curl: ${r.stderr}`);
  const [bytes, seconds] = r.stdout.trim().split(' ').map(Number);
  if (!keep) rmSync(file, { force: true });
  return { bytes, seconds, rate: bytes / seconds };
}

// The bare form of the launcher's unpacking step: `7z x`, then the archive deleted. Like
// the launcher's, it starts right after the download of that archive.
function bareUnpack(archive, into) {
  const t = performance.now();
  const r = spawnSync('7z', ['x', archive, `-o${into}`, '-y'], { stdio: 'ignore' });
  if (r.status !== 0) throw new Error(`7z x: exit status ${r.status}`);
  rmSync(archive);
  const seconds = (performance.now() - t) / 1000;
  rmSync(into, { recursive: true, force: true });
  return seconds;
}

// Each side writes into memory the machine holds (bench/warm-memory says why).
function warmMemory(size) {
  const r = spawnSync(path.join(import.meta.dirname, '..', 'warm-memory'), [String(size)], { stdio: 'inherit' });
  if (r.status !== 0) throw new Error('bench/warm-memory failed');
}

const mb = (bytesPerSecond) => (bytesPerSecond / 1048576).toFixed(1);

// Installed in the page before the click: counts events and painted progress states,
// and times a bridge call every few hundred milliseconds while the download runs.
const kInstrument = `
  const everyMs = arguments[0];
  const b = window.__bench = {
    events: 0, painted: 0, calls: [], tClick: 0, tUnpack: 0, tDone: 0, error: '', lastWidth: '',
  };
  window.kestraleBackend.onEvent('download:progress', (p) => {
    if (p.error) b.error = p.error;
    else if (p.done) b.tDone = performance.now();
    else if (String(p.phase).startsWith('Extraction')) { if (!b.tUnpack) b.tUnpack = performance.now(); }
    else b.events += 1;
  });
  new MutationObserver(() => {
    const fill = document.getElementById('dl-bar');
    if (fill && fill.style.width !== b.lastWidth) { b.lastWidth = fill.style.width; b.painted += 1; }
  }).observe(document.getElementById('page-home'), { subtree: true, childList: true, attributes: true, characterData: true });
  const tick = async () => {
    if (b.tUnpack || b.error) return;
    const t = performance.now();
    await window.kestraleBackend.App.GetInstallInfo();
    b.calls.push(performance.now() - t);
    setTimeout(tick, everyMs);
  };
  // The clock starts when the page sees the click, not when the test driver sends it.
  document.addEventListener('click', (e) => {
    if (!b.tClick && e.target instanceof Element && e.target.closest('#btn-install')) b.tClick = performance.now();
  }, true);
  b.startCalls = () => { setTimeout(tick, everyMs); };`;

const median = (xs) => [...xs].sort((x, y) => x - y)[Math.floor(xs.length / 2)];

// One install through a fresh launcher (its own HOME): signs in, clicks install, and
// returns what the page and the disk saw.
async function windowInstall(size) {
  const home = h.makeHome();
  let s;
  try {
    s = await h.startSession(home);
    await s.waitForPage();
    await h.signIn(s, 'demo', 'kestrale-demo');
    await h.waitShown(s, '#btn-install', 'the install button');
    // The measure starts once the page draws frames again after its first layout.
    await h.waitForFrames(s);
    warmMemory(size);
    await s.execute(kInstrument, [Number(opts['call-every-ms'])]);
    const install = await s.find('#btn-install');
    // The archive on disk, seen from outside: when it appears and when it is whole.
    const archive = path.join(home.env.HOME, 'Kestrale', 'WoW', 'WoW.zip');
    const disk = { first: 0, whole: 0 };
    const watcher = setInterval(() => {
      let bytes = -1;
      try { bytes = statSync(archive).size; } catch { /* not there yet, or gone */ }
      const now = performance.now();
      if (bytes >= 0 && !disk.first) disk.first = now;
      if (bytes === size && !disk.whole) disk.whole = now;
    }, 25);
    spawnSync('sync');
    await s.execute('window.__bench.startCalls();');
    await s.click(install);
    const b = await h.waitFor(async () => {
      const v = await s.execute('return window.__bench;');
      if (v.error) throw new Error(`download failed: ${v.error}`);
      return v.tDone ? v : null;
    }, { timeoutMs: 600000, stepMs: 500, what: 'the end of the install' });
    clearInterval(watcher);
    const downloadSeconds = (b.tUnpack - b.tClick) / 1000;
    return {
      rate: size / downloadSeconds,
      diskRate: disk.first && disk.whole ? size / ((disk.whole - disk.first) / 1000) : NaN,
      downloadSeconds,
      unpackSeconds: (b.tDone - b.tUnpack) / 1000,
      exePresent: statSync(path.join(home.env.HOME, 'Kestrale', 'WoW', 'Wow.exe')).isFile(),
      events: b.events,
      paintedPerSecond: b.painted / downloadSeconds,
      calls: b.calls,
    };
  } finally {
    if (s) await s.close();
    home.remove();
  }
}

async function main() {
  const ds = await h.startFixedDevserver(h.kDevserverPort, ['--client-size', opts['client-size']], { waitMs: 60000 });
  const scratch = mkdtempSync(path.join(os.tmpdir(), 'kestrale-bench-'));
  try {
    const url = `${ds.url}/kestrale/WoW.zip`;
    // The first read of the archive may come from disk rather than the page cache: a
    // warm-up run, not counted, so that both sides read the same warm file.
    const size = curlOnce(url, path.join(scratch, 'curl.zip')).bytes;
    // Each measured `curl -o` is followed by the bare unpacking of what it fetched, as
    // the launcher's download is followed by its own; write-back is flushed before
    // each side's download. The two sides take turns, and medians are compared: this
    // machine's disk and memory speeds wander by a quarter from one second to the next.
    const curlRuns = [];
    const bareRuns = [];
    const plainTools = () => {
      warmMemory(size);
      spawnSync('sync');
      const archive = path.join(scratch, 'curl.zip');
      curlRuns.push(curlOnce(url, archive, { keep: true }));
      bareRuns.push(bareUnpack(archive, path.join(scratch, 'bare')));
    };
    const windowRuns = [];
    for (let i = 0; i < Number(opts.runs); i += 1) {
      plainTools();
      windowRuns.push(await windowInstall(size));
    }
    plainTools();

    const fmt = (xs, f) => xs.map(f).join(', ');
    const curlRate = median(curlRuns.map((r) => r.rate));
    const windowRate = median(windowRuns.map((r) => r.rate));
    const diskRate = median(windowRuns.map((r) => r.diskRate));
    const bareSeconds = median(bareRuns);
    const unpackSeconds = median(windowRuns.map((r) => r.unpackSeconds));
    const calls = windowRuns.flatMap((r) => r.calls).sort((x, y) => x - y);
    const pick = (q) => calls[Math.min(calls.length - 1, Math.floor(q * calls.length))];

    console.log(`archive: ${size} bytes (${mb(size)} MiB); ${windowRuns.length} installs through the window`);
    console.log(`curl -o: ${fmt(curlRuns, (r) => `${mb(r.rate)}`)} MiB/s; median ${mb(curlRate)} MiB/s`);
    console.log(`window download (click to unpacking event): ${fmt(windowRuns, (r) => `${mb(r.rate)}`)} MiB/s; median ${mb(windowRate)} MiB/s`);
    console.log(`worker alone (archive file created to whole on disk): median ${mb(diskRate)} MiB/s, ratio ${(diskRate / curlRate).toFixed(3)}`);
    console.log(`throughput ratio window/curl (medians): ${(windowRate / curlRate).toFixed(3)} (goal >= ${kRatioGoal})`);
    console.log(`unpacking to done: ${fmt(windowRuns, (r) => r.unpackSeconds.toFixed(2))} s; Wow.exe ${windowRuns.every((r) => r.exePresent) ? 'present' : 'missing'}`);
    console.log(`bare 7z x + deleting the archive: ${fmt(bareRuns, (x) => x.toFixed(2))} s`);
    console.log(`unpacking ratio window/bare (medians): ${(unpackSeconds / bareSeconds).toFixed(3)} (goal <= ${kUnpackGoal})`);
    console.log(`progress: ${fmt(windowRuns, (r) => r.events)} events received; ${fmt(windowRuns, (r) => r.paintedPerSecond.toFixed(1))} progress states painted per second`);
    console.log(`bridge calls during the downloads: ${calls.length}, median ${pick(0.5).toFixed(1)} ms, p95 ${pick(0.95).toFixed(1)} ms, max ${calls[calls.length - 1].toFixed(1)} ms (goal < ${kCallGoalMs} ms)`);

    const ok = windowRate / curlRate >= kRatioGoal && calls[calls.length - 1] < kCallGoalMs &&
      windowRuns.every((r) => r.paintedPerSecond > 1 && r.exePresent) && unpackSeconds / bareSeconds <= kUnpackGoal;
    process.exitCode = ok ? 0 : 1;
  } finally {
    await ds.stop();
    rmSync(scratch, { recursive: true, force: true });
    h.stopDisplay();
  }
}

await main();
