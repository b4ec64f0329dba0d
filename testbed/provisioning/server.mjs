// Provisioning test server: the two endpoints the phone uses, answering the codes of codes.json.
// Listens on 127.0.0.1 only. GET /test/requests lists the activation requests received so far.
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';

const here = new URL('.', import.meta.url);
const codes = JSON.parse(readFileSync(new URL('codes.json', here), 'utf8'));
const pbx = JSON.parse(readFileSync(new URL('../pbx/accounts.json', here), 'utf8'));
const port = Number(process.env.PROVISIONING_PORT ?? 8090);
const received = [];

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'POST, GET, OPTIONS',
  'Access-Control-Allow-Headers': 'Content-Type',
};

function send(res, status, body, type = 'application/json') {
  res.writeHead(status, { ...CORS, ...(body === undefined ? {} : { 'Content-Type': type }) });
  res.end(body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body));
}

function account(extension, withSocket = true) {
  const answer = {
    username: extension,
    domain: pbx.domain,
    password: pbx.extensions[extension],
    ...(withSocket ? { websocketUrl: pbx.websocketUrl } : {}),
    displayName: `Extension ${extension}`,
  };
  return answer;
}

function activate(request) {
  const entry = Object.values(codes).find((c) => c.code === request?.code);
  if (!entry) return [404, { error: 'Unknown activation code.' }];
  if (entry === codes.good) return [200, account(entry.extension)];
  if (entry === codes.noSocket) return [200, account(entry.extension, false)];
  if (entry === codes.notJson) return [entry.status, entry.body, 'text/html'];
  return [entry.status, entry.error === undefined ? undefined : { error: entry.error }];
}

async function readJson(req) {
  let text = '';
  for await (const chunk of req) text += chunk;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

createServer(async (req, res) => {
  if (req.method === 'OPTIONS') return send(res, 204);
  if (req.method === 'GET' && req.url === '/test/requests') return send(res, 200, received);
  if (req.method !== 'POST') return send(res, 405, { error: 'Method not allowed.' });
  const body = await readJson(req);
  if (req.url === '/api/v1/provision/activate') {
    received.push({ path: req.url, contentType: req.headers['content-type'], body });
    return send(res, ...activate(body));
  }
  if (req.url === '/api/v1/provision/register-push') {
    const ok = typeof body?.device_id === 'string' && typeof body?.push_token === 'string';
    return send(
      res,
      ok ? 200 : 400,
      ok ? { ok: true } : { error: 'device_id and push_token needed' },
    );
  }
  send(res, 404, { error: 'Not found.' });
}).listen(port, '127.0.0.1', () => console.log(`provisioning: http://127.0.0.1:${port}`));
