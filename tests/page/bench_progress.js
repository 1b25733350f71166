// Benchmark, not a test: how long the page spends per "download:progress" event when
// events arrive far faster than frames (a download on loopback), and how many times
// the bar is painted. Prints min/median/max over rounds.
//   node bench_progress.js [EVENTS_PER_ROUND] [ROUNDS]
import { openPage, setUp, signedInAnswers, tearDown } from './harness.js';

const perRound = Number(process.argv[2] || 5000);
const rounds = Number(process.argv[3] || 7);

await setUp();
try {
  const page = await openPage({ answers: signedInAnswers() });
  await page.click('#btn-install');
  const results = [];
  for (let r = 0; r < rounds; r++) {
    results.push(await page.evaluate(async ([n, round, rounds]) => {
      const fill = document.querySelector('#dl-bar');
      let paints = 0;
      const watcher = new MutationObserver((records) => { paints += records.length; });
      watcher.observe(fill, { attributes: true, attributeFilter: ['style'] });
      const start = performance.now();
      for (let i = 0; i < n; i++) {
        window.__host.emit('download:progress', { percent: ((i + round) / (n + rounds)) * 100, speed: `${i} KB/s`, done: false, error: '', phase: 'Téléchargement', exePath: '' });
      }
      const spent = performance.now() - start;
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      watcher.disconnect();
      return { usPerEvent: (spent * 1000) / n, paints };
    }, [perRound, r, rounds]));
  }
  const us = results.map((x) => x.usPerEvent).sort((a, b) => a - b);
  const paints = results.map((x) => x.paints).sort((a, b) => a - b);
  const fmt = (v) => v.toFixed(2);
  console.log(`events per round: ${perRound}, rounds: ${rounds}`);
  console.log(`handling time per event (µs): min ${fmt(us[0])} median ${fmt(us[Math.floor(us.length / 2)])} max ${fmt(us.at(-1))}`);
  console.log(`bar paints per round: min ${paints[0]} median ${paints[Math.floor(paints.length / 2)]} max ${paints.at(-1)}`);
  await page.closeAll();
} finally {
  await tearDown();
}
