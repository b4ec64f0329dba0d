// Drives the testbed softphone (baresip) through its ctrl_tcp module: JSON commands in, replies and
// events out, each framed as a netstring ("<length>:<json>,"). Run directly it sends one command
// and prints the reply: `node testbed/softphone/control.mjs dial 2001`.
import { createConnection } from 'node:net';
import { pathToFileURL } from 'node:url';

const CONTROL_PORT = 5082;

/** Splits the netstrings out of `buffer`; returns the complete payloads and what is left over. */
function readNetstrings(buffer) {
  const payloads = [];
  let rest = buffer;
  for (;;) {
    const colon = rest.indexOf(':');
    if (colon < 0) break;
    const length = Number(rest.subarray(0, colon).toString());
    if (!Number.isInteger(length) || length < 0)
      throw new Error('softphone: bad netstring framing');
    const end = colon + 1 + length;
    if (rest.length <= end) break;
    if (rest[end] !== 0x2c) throw new Error('softphone: netstring without its closing comma');
    payloads.push(rest.subarray(colon + 1, end).toString());
    rest = rest.subarray(end + 1);
  }
  return { payloads, rest };
}

export class SoftphoneControl {
  /** Every event the softphone reported since connecting, oldest first. */
  events = [];
  #socket;
  #buffer = Buffer.alloc(0);
  #pending = new Map();
  #waiters = new Set();
  #nextToken = 1;

  constructor(socket) {
    this.#socket = socket;
    socket.on('data', (chunk) => this.#receive(chunk));
    socket.on('close', () => {
      for (const { reject } of this.#pending.values())
        reject(new Error('softphone: control closed'));
      this.#pending.clear();
    });
  }

  static connect(port = CONTROL_PORT) {
    return new Promise((resolve, reject) => {
      const socket = createConnection({ host: '127.0.0.1', port });
      socket.once('connect', () => {
        socket.off('error', reject);
        resolve(new SoftphoneControl(socket));
      });
      socket.once('error', reject);
    });
  }

  /** Sends a command (as typed at baresip's prompt, without the slash); resolves with its reply text. */
  command(name, params = '') {
    const token = String(this.#nextToken++);
    const json = JSON.stringify({ command: name, params, token });
    return new Promise((resolve, reject) => {
      this.#pending.set(token, { name, resolve, reject });
      this.#socket.write(`${Buffer.byteLength(json)}:${json},`);
    });
  }

  /** Resolves with the first event, past or future, for which `matches` holds. */
  waitForEvent(matches, timeoutMs = 10_000) {
    const seen = this.events.find(matches);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const waiter = { matches, resolve };
      const timer = setTimeout(() => {
        this.#waiters.delete(waiter);
        reject(new Error(`softphone: no matching event within ${timeoutMs} ms`));
      }, timeoutMs);
      waiter.resolve = (event) => {
        clearTimeout(timer);
        resolve(event);
      };
      this.#waiters.add(waiter);
    });
  }

  close() {
    this.#socket.end();
  }

  #receive(chunk) {
    const { payloads, rest } = readNetstrings(Buffer.concat([this.#buffer, chunk]));
    this.#buffer = rest;
    for (const payload of payloads) {
      const message = JSON.parse(payload);
      if (message.event) this.#event(message);
      else if (message.response) this.#reply(message);
    }
  }

  #event(event) {
    this.events.push(event);
    for (const waiter of this.#waiters) {
      if (!waiter.matches(event)) continue;
      this.#waiters.delete(waiter);
      waiter.resolve(event);
    }
  }

  #reply(reply) {
    const pending = this.#pending.get(reply.token);
    if (!pending) return;
    this.#pending.delete(reply.token);
    if (reply.ok) pending.resolve(reply.data ?? '');
    else pending.reject(new Error(`softphone: ${pending.name} failed: ${reply.data ?? ''}`));
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [name, ...params] = process.argv.slice(2);
  if (!name) {
    console.error(
      'usage: control.mjs COMMAND [PARAMS...]   (for instance: dial 2001, hangup, help)',
    );
    process.exit(2);
  }
  const control = await SoftphoneControl.connect();
  try {
    console.log(await control.command(name, params.join(' ')));
  } catch (error) {
    console.error(error.message);
    process.exitCode = 1;
  } finally {
    control.close();
  }
}
