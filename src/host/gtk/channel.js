// The launcher's channel, injected at document start into the top frame of its own
// page. It is the only thing backend.js relies on:
//   kestraleHost.call(op, args)    -> Promise of the answer; rejects with an Error when refused
//   kestraleHost.on(event, fn)     -> fn(payload) for every delivery
//   kestraleHost.shell(cmd, arg)   -> "minimise" | "toggleMaximise" | "quit" | "openUrl"
(() => {
  'use strict';
  if (window.top !== window || window.kestraleHost) return;
  const port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kestrale;
  if (!port) return;

  let nextId = 1;
  const listeners = new Map();

  const asError = (err) => (err instanceof Error ? err : new Error(String(err)));

  function send(message) {
    return new Promise((resolve) => resolve(port.postMessage(JSON.stringify(message))))
      .catch((err) => { throw asError(err); });
  }

  const host = Object.freeze({
    call(op, args) {
      return send({ id: nextId++, op, args });
    },
    on(name, fn) {
      if (typeof fn !== 'function') return;
      if (!listeners.has(name)) listeners.set(name, []);
      listeners.get(name).push(fn);
    },
    shell(command, arg) {
      return send({ id: nextId++, shell: command, arg });
    },
  });

  // Called by the host with the events emitted since its last call, in order, as JSON
  // text: [[name, payload], ...].
  function deliver(batchText) {
    for (const [name, payload] of JSON.parse(batchText)) {
      for (const fn of listeners.get(name) || []) {
        try {
          fn(payload);
        } catch (err) {
          setTimeout(() => { throw err; });  // one failing listener does not starve the others
        }
      }
    }
  }

  Object.defineProperty(window, 'kestraleHost', { value: host, enumerable: true });
  Object.defineProperty(window, '__kestraleDeliver', { value: deliver });

  // A press on a drag region (not on a control inside it) moves the window.
  const kControls = 'button, input, textarea, select, option, a[href], label, [contenteditable], [data-no-drag]';
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const region = event.target.closest('[data-drag-region]');
    if (!region) return;
    const control = event.target.closest(kControls);
    if (control && region.contains(control)) return;
    send({ id: nextId++, shell: 'startDrag' }).catch(() => {});
  }, true);
})();
