// Runs every workload in both engines, interleaved, each run a fresh process, and prints a
// table of medians: engine time, the ratio ours ÷ nools, how ours grows per doubling, peak
// resident memory and the firings (which must agree).
//
//   node compare.js OURS WORKLOADS-DIR [REPS] [FILTER]
//
// OURS is the engine_workload program; nools is found through NODE_PATH. REPS (default 5) is the
// number of runs of each engine per workload; FILTER keeps the workloads whose name contains it.
// A run that takes longer than RUN_TIMEOUT seconds (default 900) is stopped and shown as such.
'use strict';

const { spawnSync } = require('child_process');
const path = require('path');
const { median, fmt, mb } = require('./table');

const [ours, dir, repsArg, filter] = process.argv.slice(2);
if (!ours || !dir) {
  console.error('usage: node compare.js OURS WORKLOADS-DIR [REPS] [FILTER]');
  process.exit(1);
}
const reps = Number(repsArg) > 0 ? Number(repsArg) : 5;
const peer = path.join(__dirname, 'nools_workloads.js');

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
  if (result.error && result.error.code === 'ETIMEDOUT') return { timedOut: true };
  const line = (result.stdout || '').split('\n').reverse().find((l) => l.startsWith('RESULT '));
  if (result.status !== 0 || !line) {
    return { failed: `${path.basename(command)} ${args.join(' ')}: status ${result.status} ${result.stderr || ''}`.trim() };
  }
  const [, ms, firings, kb] = line.split(' ');
  return { ms: Number(ms), firings: Number(firings), kb: Number(kb) };
}

const rows = [];
let previous = null;
for (const w of workloads.filter((w) => !filter || `${w.name} ${w.n}`.includes(filter))) {
  const o = [];
  const p = [];
  for (let i = 0; i < reps; i++) {
    o.push(run(ours, [dir, ...w.ours]));
    p.push(run(process.execPath, [peer, ...w.peer]));
  }
  if ([...o, ...p].some((r) => r.timedOut)) {
    const side = o.some((r) => r.timedOut) ? 'ours' : 'nools';
    console.error(`${w.name} ${w.n}: ${side} took more than ${timeout} s`);
    rows.push([w.name, w.n, side === 'ours' ? `> ${timeout} s` : fmt(median(o.map((r) => r.ms))),
               side === 'nools' ? `> ${timeout} s` : '', '', '', '', '', '']);
    previous = null;
    continue;
  }
  const failed = [...o, ...p].find((r) => r.failed);
  if (failed) {
    console.error(failed.failed);
    rows.push([w.name, w.n, 'failed', '', '', '', '', '', '']);
    previous = null;
    continue;
  }
  const oursMs = median(o.map((r) => r.ms));
  const peerMs = median(p.map((r) => r.ms));
  const growth = previous && previous.name === w.name && w.n === 2 * previous.n
    ? `×${(oursMs / previous.ms).toFixed(2)}` : '';
  const firings = o[0].firings === p[0].firings ? String(o[0].firings)
    : `${o[0].firings} ≠ ${p[0].firings}`;
  rows.push([w.name, w.n, fmt(oursMs), fmt(peerMs), (oursMs / peerMs).toFixed(4), growth,
             mb(median(o.map((r) => r.kb))), mb(median(p.map((r) => r.kb))), firings]);
  previous = { name: w.name, n: w.n, ms: oursMs };
  console.error(`done: ${w.name} ${w.n}`);
}

const header = ['workload', 'N', 'ours', 'nools', 'ours ÷ nools', 'ours per doubling',
                'ours peak', 'nools peak', 'firings'];
console.log(`medians of ${reps} fresh processes per engine, interleaved; engine time only`);
console.log(`| ${header.join(' | ')} |`);
console.log(`|${header.map(() => '---').join('|')}|`);
for (const row of rows) console.log(`| ${row.join(' | ')} |`);
