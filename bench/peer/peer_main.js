// What the peer workload scripts share: the command line, the guests of a Miss Manners data file,
// and the timed run with its RESULT line.
'use strict';

const fs = require('fs');

const usage = (script) =>
  `usage: node ${script} join|negation deffacts|loop N\n       node ${script} manners DATA-FILE`;

// The facts of a Miss Manners data file in file order, as plain records; the order matters (the
// count fact comes last, see manners.dvr).
function manners_facts(dataFile) {
  const facts = [];
  for (const line of fs.readFileSync(dataFile, 'utf8').split('\n')) {
    const m = line.match(/^\s*\((guest|last_seat|context|count)\s+([^)]*)\)/);
    if (!m) continue;
    const args = m[2].trim().split(/\s+/);
    if (m[1] === 'guest') facts.push({ kind: 'guest', name: args[0], sex: args[1], hobby: args[2] });
    if (m[1] === 'last_seat') facts.push({ kind: 'last_seat', seat: Number(args[0]) });
    if (m[1] === 'context') facts.push({ kind: 'context', state: args[0] });
    if (m[1] === 'count') facts.push({ kind: 'count', c: Number(args[0]) });
  }
  return facts;
}

// Parses the command line, builds the workload with counted(workload, mode, n) or
// manners(dataFile) (untimed), then times the function they return (which may return a promise)
// and prints "RESULT <milliseconds> <firings> <peak resident KB>". check(), when given, runs after
// the timed part and returns an error text when the run went wrong.
function main(script, { counted, manners, firings, check }) {
  const [workload, a, b] = process.argv.slice(2);
  let run;
  if (workload === 'manners' && a) {
    run = manners(a);
  } else if ((workload === 'join' || workload === 'negation') && (a === 'deffacts' || a === 'loop') &&
             Number(b) > 0) {
    run = counted(workload, a, Number(b));
  } else {
    console.error(usage(script));
    process.exit(1);
  }
  const start = process.hrtime.bigint();
  Promise.resolve().then(run).then(() => {
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    const error = check && check();
    if (error) throw error;
    console.log(`\nRESULT ${ms.toFixed(3)} ${firings()} ${process.resourceUsage().maxRSS}`);
    // durable keeps a timer of its own alive; the run is over.
    process.exit(0);
  }).catch((error) => {
    // durable's refusals quote the whole batch.
    console.error(String(error && error.message || error).slice(0, 400));
    process.exit(1);
  });
}

module.exports = { main, manners_facts };
