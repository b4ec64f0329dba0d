// A loopback HTTPS update server for tests.
//
//   node server.mjs --dir DIR [--port N] [--untrusted-port N] [--manifest FILE] [--exit-with-stdin]
//   node server.mjs --dir DIR --certs-only
//
// Makes a test CA and two server certificates in DIR with openssl (kept for later runs): one
// signed by the CA, one self-signed. Listens on 127.0.0.1 with the CA-signed certificate on
// --port and with the self-signed one on --untrusted-port (0 or absent: any free port), then prints
// one JSON line: {"base","port","untrustedBase","untrustedPort","ca"}. With --exit-with-stdin it
// ends when its standard input closes, so it never outlives the test that started it. With
// --certs-only it only makes the certificates, prints {"ca"} and ends, so that a build can trust
// DIR/ca.pem (TALVERA_EXTRA_ROOTS_PEM) before the server runs.
//
// Routes, which compose as path prefixes in front of a final "/update.json":
//   /update.json              the manifest file (--manifest) or a small built-in manifest
//   /redirect/N/REST          302 to /redirect/N-1/REST; /redirect/0/REST serves REST
//   /status/CODE/REST         answers with that status code
//   /size/N/REST              a body of exactly N bytes
//   /gzip/REST                REST's body, gzip-encoded
//   /gzip-size/N/REST         N bytes sent gzip-encoded (a few kB on the wire)
//   /invalid-utf8/REST        a JSON text with invalid UTF-8 bytes in it
//   /headers/REST             the request's headers as a JSON object
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { gzipSync } from 'node:zlib';

const HOST = '127.0.0.1';
const DEFAULT_MANIFEST = JSON.stringify({
  version: '1.5.1',
  notes: 'Loopback test manifest',
  pub_date: '2026-01-01T00:00:00Z',
  url: `https://${HOST}/downloads/Talvera-Setup.exe`,
});
// "a", an invalid lead byte, "b", a truncated 3-byte sequence, "c", a lone continuation byte.
const INVALID_UTF8 = Buffer.from([
  0x7b, 0x22, 0x76, 0x22, 0x3a, 0x22, 0x61, 0xff, 0x62, 0xe2, 0x82, 0x63, 0x80, 0x22, 0x7d,
]);

const { values: options } = parseArgs({
  options: {
    dir: { type: 'string' },
    port: { type: 'string', default: '0' },
    'untrusted-port': { type: 'string', default: '0' },
    manifest: { type: 'string' },
    'exit-with-stdin': { type: 'boolean', default: false },
    'certs-only': { type: 'boolean', default: false },
  },
});
if (!options.dir) {
  console.error('usage: server.mjs --dir DIR [--port N] [--untrusted-port N] [--manifest FILE]');
  process.exit(2);
}

function openssl(...args) {
  execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
}

const EC_KEY = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
const SAN = 'subjectAltName=IP:127.0.0.1,DNS:localhost';

// The test CA, a server certificate signed by it and a self-signed server certificate.
function makeCertificates(dir) {
  mkdirSync(dir, { recursive: true });
  const file = (name) => join(dir, name);
  if (existsSync(file('self.pem'))) return file;
  // prettier-ignore
  openssl('req', '-x509', ...EC_KEY, '-keyout', file('ca.key'), '-out', file('ca.pem'),
    '-days', '3650', '-subj', '/CN=Talvera Test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  // prettier-ignore
  openssl('req', '-new', ...EC_KEY, '-keyout', file('server.key'), '-out', file('server.csr'),
    '-subj', `/CN=${HOST}`);
  writeFileSync(
    file('server.ext'),
    `${SAN}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`,
  );
  // prettier-ignore
  openssl('x509', '-req', '-in', file('server.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
    '-CAcreateserial', '-days', '825', '-extfile', file('server.ext'), '-out', file('server.pem'));
  // prettier-ignore
  openssl('req', '-x509', ...EC_KEY, '-keyout', file('self.key'), '-out', file('self.pem'),
    '-days', '825', '-subj', `/CN=${HOST}`, '-addext', SAN);
  return file;
}

function manifestBody() {
  return options.manifest ? readFileSync(options.manifest) : Buffer.from(DEFAULT_MANIFEST);
}

// Answers one request by peeling route prefixes off its path.
function route(request, response) {
  const path = new URL(request.url, `https://${HOST}`).pathname;
  const segments = path.split('/').filter(Boolean);
  let gzip = false;
  for (let i = 0; i < segments.length; i++) {
    const [name, arg] = [segments[i], segments[i + 1]];
    const rest = () => segments.slice(i + 2).join('/');
    if (name === 'redirect' && Number(arg) > 0) {
      response.writeHead(302, { Location: `/redirect/${Number(arg) - 1}/${rest()}` });
      return response.end();
    }
    if (name === 'redirect') {
      i++;
    } else if (name === 'status') {
      response.writeHead(Number(arg), { 'Content-Type': 'text/plain' });
      return response.end(`status ${arg}\n`);
    } else if (name === 'size') {
      return send(response, Buffer.alloc(Number(arg), 'x'), gzip);
    } else if (name === 'gzip-size') {
      return send(response, Buffer.alloc(Number(arg), 'x'), true);
    } else if (name === 'gzip') {
      gzip = true;
    } else if (name === 'headers') {
      return send(response, Buffer.from(JSON.stringify(request.headers)), gzip);
    } else if (name === 'invalid-utf8') {
      return send(response, INVALID_UTF8, gzip);
    } else if (name === 'update.json') {
      return send(response, manifestBody(), gzip);
    } else {
      break;
    }
  }
  response.writeHead(404, { 'Content-Type': 'text/plain' });
  response.end('not found\n');
}

function send(response, body, gzip) {
  const headers = { 'Content-Type': 'application/json' };
  if (gzip) {
    body = gzipSync(body);
    headers['Content-Encoding'] = 'gzip';
  }
  headers['Content-Length'] = body.length;
  response.writeHead(200, headers);
  response.end(body);
}

function listen(cert, key, port) {
  const server = https.createServer({ cert: readFileSync(cert), key: readFileSync(key) }, route);
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(Number(port), HOST, () => resolve(server));
  });
}

const file = makeCertificates(options.dir);
if (options['certs-only']) {
  console.log(JSON.stringify({ ca: file('ca.pem') }));
  process.exit(0);
}
const trusted = await listen(file('server.pem'), file('server.key'), options.port);
const untrusted = await listen(file('self.pem'), file('self.key'), options['untrusted-port']);
const port = trusted.address().port;
const untrustedPort = untrusted.address().port;
console.log(
  JSON.stringify({
    base: `https://${HOST}:${port}`,
    port,
    untrustedBase: `https://${HOST}:${untrustedPort}`,
    untrustedPort,
    ca: file('ca.pem'),
  }),
);

const stop = () => {
  trusted.close();
  untrusted.close();
  process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
if (options['exit-with-stdin']) {
  process.stdin.on('end', stop);
  process.stdin.resume();
}
