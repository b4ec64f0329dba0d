import { afterEach, describe, expect, it, vi } from 'vitest';
import { maskCredentials, writeSipLog } from './sipLog';

const REGISTER = [
  'REGISTER sip:127.0.0.1 SIP/2.0',
  'Via: SIP/2.0/WSS abc.invalid;branch=z9hG4bK1',
  'WWW-Authenticate: Digest realm="127.0.0.1", nonce="server-nonce"',
  'Authorization: Digest algorithm=MD5, username="2003", realm="127.0.0.1", nonce="n-123", uri="sip:127.0.0.1", response="5f2a9c", qop=auth, cnonce="c-456", nc=00000001',
  'proxy-authorization : Digest username="2003",nonce=unquoted-n,response=unquoted-r,cnonce=unq-c',
  'Content-Length: 0',
].join('\r\n');

afterEach(() => vi.restoreAllMocks());

describe('maskCredentials', () => {
  const masked = maskCredentials(REGISTER);

  it.each(['n-123', '5f2a9c', 'c-456', 'unquoted-n', 'unquoted-r', 'unq-c'])(
    'hides the credential value %s',
    (secret) => expect(masked).not.toContain(secret),
  );

  it('keeps every other line and parameter as it was', () => {
    const lines = masked.split('\r\n');
    expect(lines[2]).toBe('WWW-Authenticate: Digest realm="127.0.0.1", nonce="server-nonce"');
    expect(lines[3]).toBe(
      'Authorization: Digest algorithm=MD5, username="2003", realm="127.0.0.1", nonce="***", uri="sip:127.0.0.1", response="***", qop=auth, cnonce="***", nc=00000001',
    );
    expect(lines[4]).toBe(
      'proxy-authorization : Digest username="2003",nonce=***,response=***,cnonce=***',
    );
    expect([lines[0], lines[1], lines[5]]).toEqual(
      REGISTER.split('\r\n').filter((_, i) => [0, 1, 5].includes(i)),
    );
  });
});

describe('writeSipLog', () => {
  it('writes what the library shows by default, masked, and drops debug messages', () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const debug = vi.spyOn(console, 'debug').mockImplementation(() => {});
    writeSipLog('log', 'sip.Transport', undefined, `Sending WebSocket message:\n\n${REGISTER}`);
    writeSipLog('debug', 'sip.Transport', undefined, REGISTER);
    expect(log).toHaveBeenCalledOnce();
    const line = String(log.mock.calls[0][0]);
    expect(line).toMatch(/ \| sip\.Transport \| Sending WebSocket message:/);
    expect(line).toContain('response="***"');
    expect(line).not.toContain('5f2a9c');
    expect(debug).not.toHaveBeenCalled();
  });
});
