// Page side of the desktop host's bridge (see host/BRIDGE.md). The host injects this file into
// pages of its own origin before their scripts run, right after QWebChannel's client in the same
// function scope, and fills in the start-up key and the origin.
/* global QWebChannel, qt */
(function installTalveraHost(key, origin) {
  'use strict';
  if (window.location.origin !== origin || !('qt' in window)) return;

  const pending = new Map();
  const listeners = new Set();
  let listening = false;
  let nextId = 1;

  const endpoint = new Promise((resolve) => {
    new QWebChannel(qt.webChannelTransport, (channel) => {
      const host = channel.objects.talveraHost;
      host.answered.connect((text) => {
        const answer = JSON.parse(text);
        if (typeof answer.event === 'string') {
          for (const listener of [...listeners]) listener(answer.event, answer.args ?? {});
          return;
        }
        const call = pending.get(answer.id);
        if (!call) return;
        pending.delete(answer.id);
        if (answer.ok) call.resolve(answer.value);
        else call.reject(answer.error);
      });
      resolve(host);
    });
  });

  function send(message) {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      endpoint.then((host) => host.request(JSON.stringify({ key, id, ...message })));
    });
  }

  function windowRequest(op, args) {
    return send({ kind: 'window', label: 'main', op, args: args ?? {} }).then(() => undefined);
  }

  // The host keeps its events until the first listener asks for them.
  function listen(listener) {
    listeners.add(listener);
    if (!listening) {
      listening = true;
      send({ kind: 'listen' }).catch(() => (listening = false));
    }
    return () => listeners.delete(listener);
  }

  const mainWindow = Object.freeze({
    label: 'main',
    show: () => windowRequest('show'),
    unminimize: () => windowRequest('unminimize'),
    setFocus: () => windowRequest('setFocus'),
    setAlwaysOnTop: (on) => windowRequest('setAlwaysOnTop', { value: on }),
    request: (op, args) => windowRequest(op, args),
  });

  Object.defineProperty(window, '__TALVERA_HOST__', {
    value: Object.freeze({
      kind: 'desktop',
      platform: 'linux-x86_64',
      core: Object.freeze({
        invoke: (cmd, args) => send({ kind: 'invoke', cmd, args: args ?? {} }),
      }),
      window: Object.freeze({ getCurrent: () => mainWindow }),
      events: Object.freeze({ listen }),
    }),
    enumerable: false,
    writable: false,
    configurable: false,
  });
})('@TALVERA_BRIDGE_KEY@', '@TALVERA_ORIGIN@');
