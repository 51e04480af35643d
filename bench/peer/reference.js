// The engine beside the hand-written join (bench/join_reference.cpp) and its own figures at
// scale, each run a fresh process, interleaved, REPS of each: prints one table of medians.
//
//   node reference.js BUILD-DIR WORKLOADS-DIR SCRATCH-DIR [REPS]
//
// BUILD-DIR holds dorva-kbc, dorvazun, lessons/ and bench/ (engine_workload, join_reference,
// run_measured); the join and negation files are written into SCRATCH-DIR. Rows:
// - join 64 000, whole process: `dorva-kbc run FILE` ÷ `join_reference FILE` (wall clock, fork
//   to exit), and their peak resident memory;
// - join 64 000, in memory: engine_workload's reset and run ÷ the reference's records, index and
//   join;
// - join and negation at 64 000 and 1 000 000 facts of one relation (engine_workload), and the
//   growth per doubling between them, beside the reference's own growth on the join;
// - Miss Manners 128, whole process; start-up of `dorva-kbc run` on an empty file; the tutor to
//   its first frame (run_measured --pty: the last byte before the screen goes quiet).
'use strict';

const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { median, fmt, mb } = require('./table');

const [build, dir, scratch, repsArg] = process.argv.slice(2);
if (!build || !dir || !scratch) {
  console.error('usage: node reference.js BUILD-DIR WORKLOADS-DIR SCRATCH-DIR [REPS]');
  process.exit(1);
}
const reps = Number(repsArg) > 0 ? Number(repsArg) : 5;
const kbc = path.resolve(build, 'dorva-kbc');
const bench = (name) => path.resolve(build, 'bench', name);
fs.mkdirSync(scratch, { recursive: true });

// The join workload as one file: the rule, then N (a i) and N (b i) in one deffacts.
function joinFile(n) {
  const file = path.resolve(scratch, `join-${n}.dvr`);
  const lines = [fs.readFileSync(path.join(dir, 'join.dvr'), 'utf8'), '(deffacts\n'];
  for (const relation of ['a', 'b']) {
    for (let i = 0; i < n; i++) lines.push(`  (${relation} ${i})\n`);
  }
  lines.push(')\n');
  fs.writeFileSync(file, lines.join(''));
  return file;
}

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 1 << 26, ...options });
  const line = (result.stdout || '').split('\n').reverse().find((l) => l.startsWith('RESULT '));
  if (result.status !== 0 || !line) {
    // A system error says its ID on the standard output.
    const id = `${result.stdout || ''}\n${result.stderr || ''}`.split('\n').find((l) => l.startsWith('ID = '));
    throw new Error(`${path.basename(command)} ${args.join(' ')}: status ${result.status}${id ? `, ${id}` : ''}`);
  }
  const [, ms, count, kb] = line.split(' ');
  return { ms: Number(ms), count: Number(count), kb: Number(kb) };
}
const measured = (args, options) => run(bench('run_measured'), args, options);

// Interleaved: rep by rep, every probe once.
function medians(probes) {
  const results = probes.map(() => []);
  for (let i = 0; i < reps; i++) probes.forEach((probe, k) => results[k].push(probe()));
  return results.map((r) => ({ ms: median(r.map((x) => x.ms)), kb: median(r.map((x) => x.kb)),
                               count: r[0].count }));
}

const join64 = joinFile(64000);
const empty = path.resolve(scratch, 'empty.dvr');
fs.writeFileSync(empty, '');
const tutorDir = path.resolve(scratch, 'tutor');
fs.rmSync(tutorDir, { recursive: true, force: true });
fs.cpSync(path.resolve(build, 'lessons'), tutorDir, { recursive: true });
const manners = path.join(dir, 'manners');

const [wholeOurs, wholeRef, memOurs, mannersWhole, startUp, tutor] = medians([
  () => measured([kbc, 'run', join64]),
  () => measured([bench('join_reference'), join64]),
  () => run(bench('engine_workload'), [dir, 'join', 'deffacts', '64000']),
  () => measured([kbc, 'run', path.join(manners, 'manners.dvr'), path.join(manners, 'data-128.dvr')]),
  () => measured([kbc, 'run', empty]),
  () => measured(['--pty', path.resolve(build, 'dorvazun')], { cwd: tutorDir }),
]);
const memRef = medians([() => run(bench('join_reference'), [join64])])[0];

const scale = [];
for (const workload of ['join', 'negation']) {
  try {
    const [small, large] = medians([
      () => run(bench('engine_workload'), [dir, workload, 'deffacts', '64000']),
      () => run(bench('engine_workload'), [dir, workload, 'deffacts', '1000000']),
    ]);
    const perDoubling = Math.pow(large.ms / small.ms, 1 / Math.log2(1000000 / 64000));
    scale.push([workload, small, large, perDoubling]);
  } catch (error) {
    scale.push([workload, null, null, `fails (${error.message.replace(/^.*: /, '')})`]);
  }
}

// The reference at the same two sizes, for how much of the growth the machine itself shows.
const join1m = joinFile(1000000);
const [refSmall, refLarge] = medians([
  () => run(bench('join_reference'), [join64]),
  () => run(bench('join_reference'), [join1m]),
]);
const refPerDoubling = Math.pow(refLarge.ms / refSmall.ms, 1 / Math.log2(1000000 / 64000));

const ratio = (a, b) => `${(a / b).toFixed(2)}×`;
console.log(`medians of ${reps} fresh processes, interleaved; the release build`);
console.log('| measure | ours | reference | ours ÷ reference |');
console.log('|---|---|---|---|');
console.log(`| join 64 000, whole process | ${fmt(wholeOurs.ms)} | ${fmt(wholeRef.ms)} | ${ratio(wholeOurs.ms, wholeRef.ms)} |`);
console.log(`| join 64 000, in memory (engine: reset and run) | ${fmt(memOurs.ms)} | ${fmt(memRef.ms)} | ${ratio(memOurs.ms, memRef.ms)} |`);
console.log(`| join 64 000, peak memory | ${mb(wholeOurs.kb)} | ${mb(wholeRef.kb)} | ${ratio(wholeOurs.kb, wholeRef.kb)} |`);
for (const [workload, small, large, perDoubling] of scale) {
  if (small === null) {
    console.log(`| ${workload} 64 000 → 1 000 000, engine time | ${perDoubling} | | |`);
    continue;
  }
  console.log(`| ${workload} 64 000 → 1 000 000, engine time | ${fmt(small.ms)} → ${fmt(large.ms)} (${mb(small.kb)} → ${mb(large.kb)}) | | ×${perDoubling.toFixed(2)} per doubling |`);
}
console.log(`| join 64 000 → 1 000 000, the reference in memory | | ${fmt(refSmall.ms)} → ${fmt(refLarge.ms)} (${mb(refSmall.kb)} → ${mb(refLarge.kb)}) | ×${refPerDoubling.toFixed(2)} per doubling |`);
console.log(`| Miss Manners 128, whole process | ${fmt(mannersWhole.ms)} | | |`);
console.log(`| dorva-kbc run on an empty file | ${fmt(startUp.ms)} | | |`);
console.log(`| the tutor to its first frame | ${fmt(tutor.ms)} | | |`);
