import { describe, expect, it } from 'vitest';
import { URI, type Session } from 'sip.js';
import { replacingTarget, sipfragStatus, transferFailure } from './transfer';

describe('the far end reporting the call it placed for us', () => {
  it.each([
    ['SIP/2.0 100 Trying', 100],
    ['SIP/2.0 200 OK\r\n', 200],
    ['  SIP/2.0 486 Busy Here', 486],
    ['', undefined],
    ['SIP/2.0 OK', undefined],
  ])('%j carries the status %s', (body, status) => {
    expect(sipfragStatus(body)).toBe(status);
  });

  it.each([
    [486, 'busy'],
    [600, 'busy'],
    [603, 'declined'],
    [404, 'not found'],
    [604, 'not found'],
    [408, 'no answer'],
    [480, 'no answer'],
    [487, 'no answer'],
    [500, 'failed'],
  ])('a final %s reads "%s"', (status, text) => {
    expect(transferFailure(status)).toBe(text);
  });
});

it('names the address of record with a Replaces of our dialog, in angle brackets', () => {
  const session = {
    dialog: { callId: 'abc@host', remoteTag: 'them', localTag: 'us' },
  } as unknown as Session;
  const target = replacingTarget(new URI('sip', '2003', '127.0.0.1'), session);
  expect(target.toString()).toBe(
    '<sip:2003@127.0.0.1?Replaces=abc%40host%3Bto-tag%3Dthem%3Bfrom-tag%3Dus>',
  );
  expect(() => replacingTarget(target, {} as Session)).toThrow();
});
