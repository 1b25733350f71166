// Measures the launcher against the baseline program in one run and prints ratios:
//  - time from exec to the window shown (polling xdotool for the visible window),
//  - idle PSS of the process and its WebKit children on the first screen,
//  - bridge round trip of a trivial call, median and p99, 1 and 100 calls in flight,
//    measured inside the page with performance.now().
// Usage: node measure.mjs LAUNCHER BASELINE [runs]
import { readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

import * as h from '../../tests/e2e/harness.mjs';

const [launcher, baseline, runsArg] = process.argv.slice(2);
const runs = Number(runsArg || 5);
const programs = [
  { key: 'launcher', binary: launcher, title: 'Kestrale Launcher', browserName: 'kestrale-launcher',
    call: "() => window.kestraleHost.call('UnprotectToken', [''])" },
  { key: 'baseline', binary: baseline, title: 'Kestrale Baseline', browserName: 'kestrale-bench-baseline',
    call: "() => window.webkit.messageHandlers.echo.postMessage('')" },
];

const median = (xs) => quantile(xs, 0.5);
function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
}

function descendants(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i += 1) all.push(...h.childPids(all[i]));
  return all;
}

function pssKb(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

// Starts the program directly (no dbus-run-session, so the clock sees only it).
async function startAndTime(p) {
  const home = h.makeHome();
  const env = await h.baseEnv(home);
  const { spawn } = await import('node:child_process');
  const t0 = process.hrtime.bigint();
  const proc = spawn(p.binary, [], { env, stdio: 'ignore', detached: true });
  await h.waitFor(async () => (await h.visibleWindows(p.title)).length > 0, { timeoutMs: 60000, stepMs: 5, what: p.title });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  return { ms, proc, home };
}

async function stop({ proc, home }) {
  h.killGroup(proc, 'SIGKILL');
  await sleep(300);
  home.remove();
}

const results = { launcher: {}, baseline: {} };

// 1 and 2: start time and idle memory, programs alternating so load hits both alike.
for (const p of programs) results[p.key].startMs = [];
for (const p of programs) results[p.key].pssKb = [];
for (let r = 0; r < runs; r += 1) {
  for (const p of programs) {
    const started = await startAndTime(p);
    results[p.key].startMs.push(started.ms);
    await sleep(5000);  // idle on the first screen
    results[p.key].pssKb.push(descendants(started.proc.pid).reduce((sum, pid) => sum + pssKb(pid), 0));
    await stop(started);
  }
}

// 3: bridge round trips inside the page.
const roundTrips = `
  const [inFlight, rounds, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
  const call = CALL;
  const lat = [];
  (async () => {
    for (let i = 0; i < 50; i += 1) await call();  // warm up
    if (inFlight === 1) {
      // The page's clock ticks in whole milliseconds: time 20 calls in a row per sample.
      for (let r = 0; r < rounds; r += 1) {
        const t0 = performance.now();
        for (let i = 0; i < 20; i += 1) await call();
        lat.push((performance.now() - t0) / 20);
      }
    } else {
      for (let r = 0; r < rounds; r += 1) {
        const batch = [];
        for (let i = 0; i < inFlight; i += 1) {
          const t0 = performance.now();
          batch.push(call().then(() => lat.push(performance.now() - t0)));
        }
        await Promise.all(batch);
      }
    }
    done(lat);
  })();`;
for (const p of programs) {
  const home = h.makeHome();
  const s = await h.startSession(home, { binary: p.binary, browserName: p.browserName });
  try {
    await h.waitFor(() => s.execute('return document.readyState === "complete";'), { what: 'page' });
    await sleep(2000);
    const script = roundTrips.replace('CALL', p.call);
    results[p.key].rt1 = await s.executeAsync(script, [1, 100]);  // 100 samples of 20 calls
    results[p.key].rt100 = await s.executeAsync(script, [100, 20]);
  } finally {
    await s.close();
    home.remove();
  }
}
h.stopDisplay();

const L = results.launcher;
const B = results.baseline;
const row = (name, l, b, unit) => {
  const f = (x) => (x >= 100 ? x.toFixed(0) : x.toFixed(3));
  console.log(`${name.padEnd(34)} launcher ${f(l).padStart(9)} ${unit}  baseline ${f(b).padStart(9)} ${unit}  ratio ${(l / b).toFixed(2)}`);
};
console.log(`runs: ${runs} (start and memory); round trips: ${L.rt1.length} samples of 20 sequential calls, ${L.rt100.length} calls 100 at a time`);
row('exec to window shown, median', median(L.startMs), median(B.startMs), 'ms');
row('idle PSS with WebKit children, median', median(L.pssKb) / 1024, median(B.pssKb) / 1024, 'MiB');
row('round trip, 1 in flight, median', median(L.rt1), median(B.rt1), 'ms');
row('round trip, 1 in flight, p99', quantile(L.rt1, 0.99), quantile(B.rt1, 0.99), 'ms');
row('round trip, 100 in flight, median', median(L.rt100), median(B.rt100), 'ms');
row('round trip, 100 in flight, p99', quantile(L.rt100, 0.99), quantile(B.rt100, 0.99), 'ms');
