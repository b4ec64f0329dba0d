#!/usr/bin/env node
// A scripted notifier for what the PBX's presence server cannot be made to send: it answers the
// SUBSCRIBEs the PBX passes on (line status of 2090-2099, voicemail of 2008) over UDP on
// 127.0.0.1:5090, and sends NOTIFYs in their dialogs when a test says, through an HTTP control on
// 127.0.0.1:5091:
//   POST /notify  {"user":"2090","state":"terminated;reason=deactivated","body":"..."}
//                 a NOTIFY in the user's dialog (body and its type optional; the type follows
//                 the event)
//   POST /answer  {"user":"2090","status":423,"headers":["Min-Expires: 1800"],"times":1}
//                 how the next SUBSCRIBEs to the user are answered (times: how many, default 1)
//   POST /state   {"user":"2090","body":"..."}  the body sent with each subscription's NOTIFYs
//   GET  /subscribes                 every SUBSCRIBE received: user, event, expires, in dialog
//   GET  /notify-answers             the status each NOTIFY got
//   POST /reset                      forgets dialogs, answers, states and logs
import { randomBytes } from 'node:crypto';
import { createSocket } from 'node:dgram';
import { createServer } from 'node:http';

const HOST = '127.0.0.1';
const SIP_PORT = 5090;
const CONTROL_PORT = 5091;
const CONTACT = `<sip:notifier@${HOST}:${SIP_PORT}>`;
const TYPES = {
  dialog: 'application/dialog-info+xml',
  'message-summary': 'application/simple-message-summary',
};

const socket = createSocket('udp4');
let dialogs = new Map(); // user -> dialog
let answers = new Map(); // user -> [{ status, headers }]
let states = new Map(); // user -> body
let subscribes = [];
let notifyAnswers = [];
const pending = new Map(); // branch -> resolve of a NOTIFY's final status

const token = () => randomBytes(6).toString('hex');

function parse(text) {
  const [head, ...rest] = text.split('\r\n\r\n');
  const [start, ...lines] = head.split('\r\n');
  const headers = [];
  for (const line of lines) {
    const colon = line.indexOf(':');
    if (colon > 0)
      headers.push([line.slice(0, colon).trim().toLowerCase(), line.slice(colon + 1).trim()]);
  }
  const get = (name) => headers.find(([key]) => key === name)?.[1];
  const all = (name) => headers.filter(([key]) => key === name).map(([, value]) => value);
  return { start, headers, get, all, body: rest.join('\r\n\r\n') };
}

const tagOf = (value) => /;\s*tag=([^;>\s]+)/i.exec(value ?? '')?.[1];
const uriOf = (value) => /<([^>]+)>/.exec(value ?? '')?.[1] ?? value?.split(';')[0];
const userOf = (value) => /sips?:([^@;>]+)@/i.exec(value ?? '')?.[1];

function send(text, port = 5070) {
  socket.send(text, port, HOST);
}

function respond(request, status, reason, extra = [], toTag = undefined) {
  const to = request.get('to') + (toTag && !tagOf(request.get('to')) ? `;tag=${toTag}` : '');
  send(
    [
      `SIP/2.0 ${status} ${reason}`,
      ...request.all('via').map((via) => `Via: ${via}`),
      ...request.all('record-route').map((route) => `Record-Route: ${route}`),
      `From: ${request.get('from')}`,
      `To: ${to}`,
      `Call-ID: ${request.get('call-id')}`,
      `CSeq: ${request.get('cseq')}`,
      ...extra,
      'Content-Length: 0',
      '',
      '',
    ].join('\r\n'),
  );
}

/** Sends a NOTIFY in the dialog; resolves with the final status it got (0 when none in 4 s). */
function notify(dialog, state, body = states.get(dialog.user) ?? '', type = TYPES[dialog.event]) {
  const branch = `z9hG4bK${token()}`;
  dialog.cseq += 1;
  const lines = [
    `NOTIFY ${dialog.target} SIP/2.0`,
    `Via: SIP/2.0/UDP ${HOST}:${SIP_PORT};branch=${branch};rport`,
    ...dialog.routes.map((route) => `Route: ${route}`),
    ...dialog.recordRoutes.map((route) => `Record-Route: ${route}`),
    'Max-Forwards: 70',
    `From: <sip:${dialog.user}@${HOST}>;tag=${dialog.localTag}`,
    `To: ${dialog.remote}`,
    `Call-ID: ${dialog.callId}`,
    `CSeq: ${dialog.cseq} NOTIFY`,
    `Event: ${dialog.event}`,
    `Subscription-State: ${state}`,
    `Contact: ${CONTACT}`,
    ...(body ? [`Content-Type: ${type}`] : []),
    `Content-Length: ${Buffer.byteLength(body)}`,
    '',
    body,
  ];
  if (state.startsWith('terminated')) dialogs.delete(dialog.user);
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      pending.delete(branch);
      resolve(0);
    }, 4000);
    pending.set(branch, (status) => {
      clearTimeout(timer);
      resolve(status);
    });
    send(lines.join('\r\n'));
  }).then((status) => {
    notifyAnswers.push({ user: dialog.user, state, status });
    return status;
  });
}

function onSubscribe(request) {
  // The user in To: a refresh is addressed to the notifier's contact, not to the line.
  const user = userOf(request.get('to'));
  const event = (request.get('event') ?? '').split(';')[0].trim();
  const expires = Number(request.get('expires') ?? 3600);
  const inDialog = Boolean(tagOf(request.get('to')));
  subscribes.push({ user, event, expires, inDialog, at: Date.now() });
  const scripted = answers.get(user);
  if (scripted?.length) {
    const { status, headers = [] } = scripted.shift();
    respond(request, status, 'Scripted', headers, token());
    return;
  }
  const known = dialogs.get(user);
  if (inDialog && (!known || known.callId !== request.get('call-id'))) {
    respond(request, 481, 'Subscription Does Not Exist');
    return;
  }
  const dialog =
    known && inDialog
      ? known
      : {
          user,
          event,
          callId: request.get('call-id'),
          localTag: token(),
          remote: request.get('from'),
          target: uriOf(request.get('contact')),
          // The route set of the notifier's side: the Record-Route entries in their order.
          routes: request
            .all('record-route')
            .flatMap((value) => value.split(/,(?=\s*<)/))
            .map((route) => route.trim()),
          // Sent back in each NOTIFY, as in the 200: the subscriber learns its route set there.
          recordRoutes: request.all('record-route'),
          cseq: 0,
        };
  respond(request, 200, 'OK', [`Expires: ${expires}`, `Contact: ${CONTACT}`], dialog.localTag);
  if (expires === 0) {
    void notify(dialog, 'terminated;reason=timeout', '');
    return;
  }
  dialogs.set(user, dialog);
  void notify(dialog, `active;expires=${expires}`);
}

socket.on('message', (message) => {
  const text = message.toString();
  const parsed = parse(text);
  if (parsed.start.startsWith('SIP/2.0')) {
    const status = Number(parsed.start.split(' ')[1]);
    const branch = /branch=([^;\s]+)/.exec(parsed.get('via') ?? '')?.[1];
    if (status >= 200) pending.get(branch)?.(status);
    return;
  }
  const method = parsed.start.split(' ')[0];
  if (method === 'SUBSCRIBE') onSubscribe(parsed);
  else if (method !== 'ACK') respond(parsed, 405, 'Method Not Allowed');
});

async function readJson(request) {
  let text = '';
  for await (const chunk of request) text += chunk;
  return text ? JSON.parse(text) : {};
}

const control = createServer(async (request, response) => {
  const reply = (status, value) => {
    response.writeHead(status, { 'Content-Type': 'application/json' });
    response.end(JSON.stringify(value));
  };
  try {
    const input = request.method === 'POST' ? await readJson(request) : {};
    switch (`${request.method} ${request.url}`) {
      case 'POST /notify': {
        const dialog = dialogs.get(input.user);
        if (!dialog) return reply(404, { error: `no subscription to ${input.user}` });
        return reply(200, { status: await notify(dialog, input.state, input.body, input.type) });
      }
      case 'POST /answer':
        answers.set(
          input.user,
          Array.from({ length: input.times ?? 1 }, () => ({
            status: input.status,
            headers: input.headers,
          })),
        );
        return reply(200, {});
      case 'POST /state':
        states.set(input.user, input.body);
        return reply(200, {});
      case 'GET /subscribes':
        return reply(200, subscribes);
      case 'GET /notify-answers':
        return reply(200, notifyAnswers);
      case 'POST /reset':
        dialogs = new Map();
        answers = new Map();
        states = new Map();
        subscribes = [];
        notifyAnswers = [];
        return reply(200, {});
      default:
        return reply(404, { error: 'unknown command' });
    }
  } catch (error) {
    reply(400, { error: String(error) });
  }
});

socket.bind(SIP_PORT, HOST, () => control.listen(CONTROL_PORT, HOST));
