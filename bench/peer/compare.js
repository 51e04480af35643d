// Runs every workload in our engine and in each peer engine, interleaved, each run a fresh
// process, and prints a table of medians: engine time, the ratios ours ÷ peer, how ours grows per
// doubling, peak resident memory and the firings (which must agree).
//
//   PEERS="nools durable" node compare.js OURS WORKLOADS-DIR [REPS] [FILTER]
//
// OURS is the engine_workload program; the peers (PEERS, default "nools") are found through
// NODE_PATH. REPS (default 5) is the number of runs of each engine per workload; FILTER keeps the
// workloads whose name contains it. A run that takes longer than RUN_TIMEOUT seconds (default
// 900) is stopped and shown as such; an engine that fails or is stopped on a workload is not run
// again on it, and the other engines' cells stay.
'use strict';

const { spawnSync } = require('child_process');
const path = require('path');
const { median, fmt, mb } = require('./table');

const [ours, dir, repsArg, filter] = process.argv.slice(2);
if (!ours || !dir) {
  console.error('usage: PEERS="nools durable" node compare.js OURS WORKLOADS-DIR [REPS] [FILTER]');
  process.exit(1);
}
const reps = Number(repsArg) > 0 ? Number(repsArg) : 5;
const peers = (process.env.PEERS || 'nools').split(/\s+/).filter(Boolean);

const workloads = [];
const sizes = [1000, 2000, 4000, 8000, 16000, 32000, 64000];
for (const workload of ['join', 'negation']) {
  for (const mode of ['deffacts', 'loop']) {
    for (const n of sizes) {
      workloads.push({ name: `${workload} ${mode}`, n, ours: [workload, mode, String(n)],
                       peer: [workload, mode, String(n)] });
    }
  }
}
for (const guests of [8, 16, 32, 64, 128]) {
  workloads.push({ name: 'manners', n: guests, ours: ['manners', String(guests)],
                   peer: ['manners', path.join(dir, 'manners', `data-${guests}.dvr`)] });
}

const timeout = Number(process.env.RUN_TIMEOUT) > 0 ? Number(process.env.RUN_TIMEOUT) : 900;

function run(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 1 << 26,
                                            timeout: timeout * 1000 });
  if (result.error && result.error.code === 'ETIMEDOUT') return { stopped: `> ${timeout} s` };
  const line = (result.stdout || '').split('\n').reverse().find((l) => l.startsWith('RESULT '));
  if (result.status !== 0 || !line) {
    const why = `${path.basename(args[0] || command)} ${args.slice(1).join(' ')}: status ` +
                `${result.status} ${(result.stderr || '').slice(0, 300)}`;
    return { stopped: 'failed', why: why.trim() };
  }
  const [, ms, firings, kb] = line.split(' ');
  return { ms: Number(ms), firings: Number(firings), kb: Number(kb) };
}

const engines = [
  { name: 'ours', run: (w) => run(ours, [dir, ...w.ours]) },
  ...peers.map((peer) => ({
    name: peer,
    run: (w) => run(process.execPath, [path.join(__dirname, `${peer}_workloads.js`), ...w.peer]),
  })),
];

// The medians of one engine's runs, or why there are none.
function summary(results) {
  const stopped = results.find((r) => r.stopped);
  if (stopped) return stopped;
  return { ms: median(results.map((r) => r.ms)), kb: median(results.map((r) => r.kb)),
           firings: results[0].firings };
}

const rows = [];
const failures = [];
let previous = null;
for (const w of workloads.filter((w) => !filter || `${w.name} ${w.n}`.includes(filter))) {
  const results = engines.map(() => []);
  for (let i = 0; i < reps; i++) {
    engines.forEach((engine, e) => {
      if (results[e].some((r) => r.stopped)) return;
      const r = engine.run(w);
      if (r.why) failures.push(`${w.name} ${w.n}, ${engine.name}: ${r.why.replace(/\s+/g, ' ')}`);
      results[e].push(r);
    });
  }
  const [mine, ...theirs] = results.map(summary);
  const time = (s) => (s.stopped ? s.stopped : fmt(s.ms));
  const ratio = (s) => (mine.stopped || s.stopped ? '' : (mine.ms / s.ms).toFixed(4));
  const peak = (s) => (s.stopped ? '' : mb(s.kb));
  const growth = !mine.stopped && previous && previous.name === w.name && w.n === 2 * previous.n
    ? `×${(mine.ms / previous.ms).toFixed(2)}` : '';
  const disagree = theirs.map((s, p) => (!mine.stopped && !s.stopped && s.firings !== mine.firings
    ? ` ≠ ${peers[p]} ${s.firings}` : '')).join('');
  rows.push([w.name, w.n, time(mine), ...theirs.map(time), ...theirs.map(ratio), growth,
             peak(mine), ...theirs.map(peak),
             mine.stopped ? '' : `${mine.firings}${disagree}`]);
  previous = mine.stopped ? null : { name: w.name, n: w.n, ms: mine.ms };
  console.error(`done: ${w.name} ${w.n}`);
}

const header = ['workload', 'N', 'ours', ...peers, ...peers.map((p) => `ours ÷ ${p}`),
                'ours per doubling', 'ours peak', ...peers.map((p) => `${p} peak`), 'firings'];
console.log(`medians of ${reps} fresh processes per engine, interleaved; engine time only`);
if (peers.includes('durable')) {
  console.log('durable asserts the q facts of negation before the p facts (see ' +
              'durable_workloads.js)');
}
console.log(`| ${header.join(' | ')} |`);
console.log(`|${header.map(() => '---').join('|')}|`);
for (const row of rows) console.log(`| ${row.join(' | ')} |`);
for (const failure of failures) console.log(`failed: ${failure}`);
