// The workloads of bench/workloads in nools, the peer engine of `make bench-peer`: one run,
// timed from the first assert to the end of the match, as engine_workload times reset and run.
//
//   node nools_workloads.js join|negation deffacts|loop N
//   node nools_workloads.js manners DATA-FILE
//
// "deffacts" asserts the facts before matching; "loop" has rules assert them one by one from a
// counter fact per relation, the first relation's rule of higher salience. Miss Manners follows
// bench/workloads/manners/manners.dvr rule for rule (a fact is taken away and a new one asserted
// where the rule file does so) and reads the guests from the same data file. The last line
// printed is "RESULT <milliseconds> <firings> <peak resident KB>".
'use strict';

const nools = require('nools');
const { main, manners_facts } = require('./peer_main');

let firings = 0;

class A { constructor(x) { this.x = x; } }
class B { constructor(x) { this.x = x; } }
class C { constructor(x) { this.x = x; } }
class P { constructor(x) { this.x = x; } }
class Q { constructor(x) { this.x = x; } }
class S { constructor(x) { this.x = x; } }
class Next { constructor(relation, i, limit) { this.relation = relation; this.i = i; this.limit = limit; } }

const makers = { a: A, b: B, p: P, q: Q };

function counting_rules(flow, relations) {
  let salience = 10 * relations.length + 10;
  for (const [relation] of relations) {
    const Made = makers[relation];
    flow.rule('make-' + relation, { salience },
      [[Next, 'n', `n.relation == '${relation}' && n.i < n.limit`]],
      function (facts) {
        firings++;
        const n = facts.n;
        this.retract(n);
        this.assert(new Made(n.i));
        this.assert(new Next(n.relation, n.i + 1, n.limit));
      });
    salience -= 10;
  }
}

function counted(workload, mode, n) {
  const relations = workload === 'join' ? [['a', n], ['b', n]] : [['p', n], ['q', Math.floor(n / 2)]];
  const flow = nools.flow(workload + '-' + mode, function (flow) {
    if (workload === 'join') {
      flow.rule('join', [[A, 'a'], [B, 'b', 'b.x == a.x']], function (facts) {
        firings++;
        this.assert(new C(facts.a.x));
      });
    } else {
      flow.rule('negation', [[P, 'p'], ['not', Q, 'q', 'q.x == p.x']], function (facts) {
        firings++;
        this.assert(new S(facts.p.x));
      });
    }
    if (mode === 'loop') counting_rules(flow, relations);
  });
  const session = flow.getSession();
  return () => {
    for (const [relation, count] of relations) {
      if (mode === 'loop') {
        session.assert(new Next(relation, 0, count));
      } else {
        const Made = makers[relation];
        for (let i = 0; i < count; i++) session.assert(new Made(i));
      }
    }
    return session.match();
  };
}

// ---- Miss Manners

class Guest { constructor(name, sex, hobby) { this.name = name; this.sex = sex; this.hobby = hobby; } }
class LastSeat { constructor(seat) { this.seat = seat; } }
class Count { constructor(c) { this.c = c; } }
class Context { constructor(state) { this.state = state; } }
class Seating {
  constructor(id, pid, pathDone, leftSeat, leftName, rightSeat, rightName) {
    Object.assign(this, { id, pid, pathDone, leftSeat, leftName, rightSeat, rightName });
  }
}
class Path { constructor(id, seat, name) { this.id = id; this.seat = seat; this.name = name; } }
class Chosen { constructor(id, name, hobby) { this.id = id; this.name = name; this.hobby = hobby; } }

function manners(dataFile) {
  const facts = manners_facts(dataFile).map((f) => {
    if (f.kind === 'guest') return new Guest(f.name, f.sex, f.hobby);
    if (f.kind === 'last_seat') return new LastSeat(f.seat);
    if (f.kind === 'context') return new Context(f.state);
    return new Count(f.c);
  });
  const flow = nools.flow('manners', function (flow) {
    flow.rule('assign-first-seat',
      [[Context, 'c', "c.state == 'start'"], [Guest, 'g'], [Count, 'cnt']],
      function (f) {
        firings++;
        const v = f.cnt.c;
        this.assert(new Seating(v, 0, true, 1, f.g.name, 1, f.g.name));
        this.assert(new Path(v, 1, f.g.name));
        this.retract(f.cnt);
        this.assert(new Count(v + 1));
        this.retract(f.c);
        this.assert(new Context('assign'));
      });
    flow.rule('find-seating', [
      [Context, 'c', "c.state == 'assign'"],
      [Seating, 's', 's.pathDone == true', { id: 'sid', rightSeat: 'rseat', rightName: 'rname' }],
      [Guest, 'g1', 'g1.name == rname', { sex: 'rsex', hobby: 'hobby' }],
      [Guest, 'g2', 'g2.sex != rsex && g2.hobby == hobby', { name: 'lname' }],
      [Count, 'cnt'],
      ['not', Path, 'p', 'p.id == sid && p.name == lname'],
      ['not', Chosen, 'ch', 'ch.id == sid && ch.name == lname && ch.hobby == hobby'],
    ], function (f) {
      firings++;
      const v = f.cnt.c;
      const s = f.s;
      this.assert(new Seating(v, s.id, false, s.rightSeat, s.rightName, s.rightSeat + 1, f.g2.name));
      this.assert(new Path(v, s.rightSeat + 1, f.g2.name));
      this.assert(new Chosen(s.id, f.g2.name, f.g1.hobby));
      this.retract(f.cnt);
      this.assert(new Count(v + 1));
      this.retract(f.c);
      this.assert(new Context('make'));
    });
    flow.rule('make-path', { salience: 10 }, [
      [Context, 'c', "c.state == 'make'"],
      [Seating, 's', 's.pathDone == false', { id: 'sid', pid: 'pid' }],
      [Path, 'p', 'p.id == pid', { seat: 'pseat', name: 'pname' }],
      ['not', Path, 'p2', 'p2.id == sid && p2.name == pname'],
    ], function (f) {
      firings++;
      this.assert(new Path(f.s.id, f.p.seat, f.p.name));
    });
    flow.rule('path-done', [[Context, 'c', "c.state == 'make'"], [Seating, 's', 's.pathDone == false']],
      function (f) {
        firings++;
        const s = f.s;
        this.retract(s);
        this.assert(new Seating(s.id, s.pid, true, s.leftSeat, s.leftName, s.rightSeat, s.rightName));
        this.retract(f.c);
        this.assert(new Context('check'));
      });
    flow.rule('are-we-done', { salience: 10 }, [
      [Context, 'c', "c.state == 'check'"],
      [LastSeat, 'l'],
      [Seating, 's', 's.rightSeat == l.seat'],
    ], function (f) {
      firings++;
      this.retract(f.c);
      this.assert(new Context('print'));
    });
    flow.rule('continue', [[Context, 'c', "c.state == 'check'"], [Count, 'cnt']], function (f) {
      firings++;
      const v = f.cnt.c;
      this.retract(f.c);
      this.retract(f.cnt);
      this.assert(new Context('assign'));
      this.assert(new Count(v));
    });
    flow.rule('all-done', [[Context, 'c', "c.state == 'print'"], [Count, 'cnt']], function (f) {
      firings++;
      console.log(`seated after ${f.cnt.c} seatings`);
    });
  });
  const session = flow.getSession();
  return () => {
    for (const fact of facts) session.assert(fact);
    return session.match();
  };
}

main('nools_workloads.js', { counted, manners, firings: () => firings });
