import { describe, expect, it } from 'vitest';
import { isForAccount, MAX_SUMMARY_LENGTH, parseMessageSummary } from './messageSummary';

describe('parseMessageSummary', () => {
  it.each([
    [
      'a full summary',
      'Messages-Waiting: yes\r\nMessage-Account: sip:2001@pbx\r\nVoice-Message: 2/8 (0/2)\r\n',
      { waiting: true, newMessages: 2, oldMessages: 8, account: 'sip:2001@pbx' },
    ],
    [
      'none waiting, without urgent counts, LF lines and odd case',
      'messages-waiting: NO\nvoice-message: 0/3\n',
      { waiting: false, newMessages: 0, oldMessages: 3 },
    ],
    [
      'waiting without counts',
      'Messages-Waiting: yes\r\n',
      { waiting: true, newMessages: null, oldMessages: null },
    ],
    [
      'an unreadable count',
      'Messages-Waiting: yes\r\nVoice-Message: many\r\n',
      { waiting: true, newMessages: null, oldMessages: null },
    ],
    [
      'other media beside voice',
      'Messages-Waiting: yes\r\nFax-Message: 4/0\r\nVoice-Message: 1/0\r\n',
      { waiting: true, newMessages: 1, oldMessages: 0 },
    ],
  ])('reads %s', (_, body, expected) => {
    expect(parseMessageSummary(body)).toMatchObject(expected);
  });

  it.each([
    ['an empty body', ''],
    ['no Messages-Waiting', 'Voice-Message: 2/0\r\n'],
    ['a Messages-Waiting that is neither yes nor no', 'Messages-Waiting: maybe\r\n'],
    ['XML', '<?xml version="1.0"?><x/>'],
    [
      'a body over the bound',
      `Messages-Waiting: yes\r\n${'X: y\r\n'.repeat(MAX_SUMMARY_LENGTH / 6)}`,
    ],
  ])('refuses %s', (_, body) => {
    expect(parseMessageSummary(body)).toBeNull();
  });
});

describe('isForAccount', () => {
  const summary = (account: string | undefined) => ({
    waiting: true,
    newMessages: 1,
    oldMessages: 0,
    account,
  });
  it.each([
    ['no Message-Account', undefined, true],
    ['the same address', 'sip:2001@pbx.example', true],
    [
      'the host in capitals, in brackets, with parameters',
      '<sip:2001@PBX.example;user=phone>',
      true,
    ],
    ['another user', 'sip:2002@pbx.example', false],
    ['another host', 'sip:2001@other.example', false],
    ['no SIP address', 'mailto:2001@pbx.example', false],
  ])('%s', (_, account, ours) => {
    expect(isForAccount(summary(account), 'sip:2001@pbx.example')).toBe(ours);
  });
});
