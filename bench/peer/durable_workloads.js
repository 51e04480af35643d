// The workloads of bench/workloads in durable, the second peer engine of `make bench-peer`: one
// run, timed from the first assert to the end of the last action, as engine_workload times reset
// and run.
//
//   node durable_workloads.js join|negation deffacts|loop N
//   node durable_workloads.js manners DATA-FILE
//
// durable's rules are JavaScript in its own labelled dialect, compiled from the source text of a
// function, so a ruleset is built as text. Its ways shape the rules:
// - a fact is a plain object; `t` holds its relation. Facts with equal fields are one fact, and a
//   field `id` alone names a fact (so Miss Manners' seating number is `no`).
// - asserting a fact that no rule's pattern takes is an error, so every ruleset has a rule whose
//   first pattern takes the facts no other rule looks at (the derived c and s, the spent
//   counters) and whose second pattern takes a relation never asserted.
// - in an action a pattern's name is rewritten wherever it stands, object keys included, and is
//   unknown in a `var` initialiser: no field is named like a pattern, and no local is kept.
// - a lower `pri` fires first (a negative one does not order), so salience 10 is pri 1 and
//   salience 0 is pri 2.
// - an action whose `none` pattern held when it was queued is not withdrawn when a fact that
//   blocks it arrives later: with N (p i) first and N/2 (q i) after, the negation rule fires N
//   times, not N/2. So here the q facts come first, and the firings and the final facts agree
//   with ours; DURABLE_NEGATION_AS_GIVEN=1 keeps the p facts first.
// - beyond about ten thousand facts durable refuses some new, distinct facts as "already
//   observed" (the first is (c 10446)); such a run fails, as it should.
// - "deffacts" asserts all the facts in one batch; "loop" has rules assert them one by one from
//   a counter fact per relation, the first relation's rule at the lower pri.
// Miss Manners follows bench/workloads/manners/manners.dvr rule for rule, on the same data file.
// The last line printed is "RESULT <milliseconds> <firings> <peak resident KB>".
'use strict';

const d = require('durable');
const { main, manners_facts } = require('./peer_main');

// The actions count here: durable compiles them apart from this module's scope.
globalThis.firings = 0;

const negationAsGiven = process.env.DURABLE_NEGATION_AS_GIVEN === '1';

function ruleset(name, text) {
  d.ruleset(name, new Function(text));  // eslint-disable-line no-new-func
  return name;
}

function counting_rules(relations) {
  return relations.map(([relation], i) => `
  whenAll: n = m.t == 'next' && m.rel == '${relation}' && m.i < m.limit
  pri: ${i + 1}
  run: {
    firings++;
    retract(n);
    assert({ t: '${relation}', x: n.i });
    assert({ t: 'next', rel: '${relation}', i: n.i + 1, limit: n.limit });
  }`).join('\n');
}

function counted(workload, mode, n) {
  const join = workload === 'join';
  let relations = join ? [['a', n], ['b', n]] : [['p', n], ['q', Math.floor(n / 2)]];
  if (!join && !negationAsGiven) relations = relations.reverse();
  const pri = mode === 'loop' ? `pri: ${relations.length + 1}` : '';
  const main_rule = join ? `
  whenAll: {
    a = m.t == 'a'
    b = m.t == 'b' && m.x == a.x
  }
  ${pri}
  run: { firings++; assert({ t: 'c', x: a.x }); }` : `
  whenAll: {
    p = m.t == 'p'
    none(m.t == 'q' && m.x == p.x)
  }
  ${pri}
  run: { firings++; assert({ t: 's', x: p.x }); }`;
  const name = ruleset(`${workload}-${mode}`, `${main_rule}
  ${mode === 'loop' ? counting_rules(relations) : ''}
  whenAll: {
    k = m.t == '${join ? 'c' : 's'}' || (m.t == 'next' && m.i >= m.limit)
    m.t == 'never'
  }
  run: { throw new Error('keep fired'); }`);
  return () => {
    const facts = [];
    for (const [relation, count] of relations) {
      if (mode === 'loop') {
        facts.push({ t: 'next', rel: relation, i: 0, limit: count });
      } else {
        for (let i = 0; i < count; i++) facts.push({ t: relation, x: i });
      }
    }
    d.assertFacts(name, facts);
    return name;
  };
}

// ---- Miss Manners

function manners(dataFile) {
  const facts = manners_facts(dataFile).map(({ kind, ...fields }) => ({ t: kind, ...fields }));
  const name = ruleset('manners', `
  whenAll: {
    ctx = m.t == 'context' && m.state == 'start'
    g = m.t == 'guest'
    cnt = m.t == 'count'
  }
  pri: 2
  run: {
    firings++;
    assert({ t: 'seating', no: cnt.c, pno: 0, done: 'yes', ls: 1, ln: g.name, rs: 1, rn: g.name });
    assert({ t: 'path', no: cnt.c, seat: 1, name: g.name });
    retract(cnt);
    assert({ t: 'count', c: cnt.c + 1 });
    retract(ctx);
    assert({ t: 'context', state: 'assign' });
  }

  whenAll: {
    ctx = m.t == 'context' && m.state == 'assign'
    st = m.t == 'seating' && m.done == 'yes'
    g1 = m.t == 'guest' && m.name == st.rn
    g2 = m.t == 'guest' && m.sex != g1.sex && m.hobby == g1.hobby
    cnt = m.t == 'count'
    none(m.t == 'path' && m.no == st.no && m.name == g2.name)
    none(m.t == 'chosen' && m.no == st.no && m.name == g2.name && m.hobby == g1.hobby)
  }
  pri: 2
  run: {
    firings++;
    assert({ t: 'seating', no: cnt.c, pno: st.no, done: 'no', ls: st.rs, ln: st.rn,
             rs: st.rs + 1, rn: g2.name });
    assert({ t: 'path', no: cnt.c, seat: st.rs + 1, name: g2.name });
    assert({ t: 'chosen', no: st.no, name: g2.name, hobby: g1.hobby });
    retract(cnt);
    assert({ t: 'count', c: cnt.c + 1 });
    retract(ctx);
    assert({ t: 'context', state: 'make' });
  }

  whenAll: {
    ctx = m.t == 'context' && m.state == 'make'
    st = m.t == 'seating' && m.done == 'no'
    p = m.t == 'path' && m.no == st.pno
    none(m.t == 'path' && m.no == st.no && m.name == p.name)
  }
  pri: 1
  run: {
    firings++;
    assert({ t: 'path', no: st.no, seat: p.seat, name: p.name });
  }

  whenAll: {
    ctx = m.t == 'context' && m.state == 'make'
    st = m.t == 'seating' && m.done == 'no'
  }
  pri: 2
  run: {
    firings++;
    retract(st);
    assert({ t: 'seating', no: st.no, pno: st.pno, done: 'yes', ls: st.ls, ln: st.ln,
             rs: st.rs, rn: st.rn });
    retract(ctx);
    assert({ t: 'context', state: 'check' });
  }

  whenAll: {
    ctx = m.t == 'context' && m.state == 'check'
    l = m.t == 'last_seat'
    st = m.t == 'seating' && m.rs == l.seat
  }
  pri: 1
  run: {
    firings++;
    retract(ctx);
    assert({ t: 'context', state: 'print' });
  }

  whenAll: {
    ctx = m.t == 'context' && m.state == 'check'
    cnt = m.t == 'count'
  }
  pri: 2
  run: {
    firings++;
    retract(ctx);
    retract(cnt);
    assert({ t: 'context', state: 'assign' });
    assert({ t: 'count', c: cnt.c });
  }

  whenAll: {
    ctx = m.t == 'context' && m.state == 'print'
    cnt = m.t == 'count'
  }
  pri: 2
  run: {
    firings++;
    console.log('seated after ' + cnt.c + ' seatings');
  }`);
  return () => {
    d.assertFacts(name, facts);
    return name;
  };
}

// The ruleset the timed run used: an action's error is kept in its state rather than thrown.
let used = null;
const remember = (build) => (...args) => {
  const run = build(...args);
  return () => { used = run(); };
};
main('durable_workloads.js', {
  counted: remember(counted),
  manners: remember(manners),
  firings: () => globalThis.firings,
  check: () => used && d.getState(used).exception,
});
