// The scripted desktop host for page tests, injected before the page's own script.
// It answers each operation from a table the test gives, records every call, and
// lets the test emit events and settle answers it held back.
//
// Answer forms in the table, per operation:
//   value                 answered as is, every time
//   { sequence: [...] }   one entry per call, the last one repeated
//   { reject: 'text' }    the call fails
//   { hold: true }        the call waits until window.__host.settle(op, value)
// An operation missing from the table answers null.
export function installFakeHost({ answers = {}, storage = null }) {
  try {
    // Seeded once per test: a reload must find what the page itself stored.
    if (storage !== null && !sessionStorage.getItem('__seeded')) {
      localStorage.clear();
      for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
      sessionStorage.setItem('__seeded', '1');
    }
  } catch {
    // about:blank has no storage; the real document comes next.
  }
  const listeners = {};
  const held = {};
  const used = {};
  const host = {
    calls: [],
    shellCalls: [],
    answers,
    emit(name, payload) {
      for (const fn of listeners[name] || []) fn(payload);
    },
    settle(op, value) {
      const waiting = held[op] || [];
      held[op] = [];
      for (const resolve of waiting) resolve(value);
    },
    heldCount(op) {
      return (held[op] || []).length;
    },
    callsOf(op) {
      return host.calls.filter((c) => c.op === op).map((c) => c.args);
    },
  };
  function answerFor(op) {
    let a = host.answers[op];
    if (a && typeof a === 'object' && Array.isArray(a.sequence)) {
      const i = used[op] || 0;
      used[op] = i + 1;
      a = a.sequence[Math.min(i, a.sequence.length - 1)];
    }
    return a === undefined ? null : a;
  }
  window.__host = host;
  window.kestraleHost = {
    call(op, args) {
      host.calls.push({ op, args: JSON.parse(JSON.stringify(args)) });
      const a = answerFor(op);
      if (a && typeof a === 'object' && 'reject' in a) return Promise.reject(new Error(a.reject));
      if (a && typeof a === 'object' && a.hold === true) {
        return new Promise((resolve) => { (held[op] ||= []).push(resolve); });
      }
      return Promise.resolve(JSON.parse(JSON.stringify(a)));
    },
    on(name, fn) {
      (listeners[name] ||= []).push(fn);
    },
    shell(command, arg) {
      host.shellCalls.push(arg === undefined ? [command] : [command, arg]);
      return Promise.resolve();
    },
  };
}
