import { describe, expect, it } from 'vitest';
import { parseMessageSummary } from './messageSummary';

describe('parseMessageSummary', () => {
  it.each([
    [
      'a full summary',
      'Messages-Waiting: yes\r\nMessage-Account: sip:2001@pbx\r\nVoice-Message: 2/8 (0/2)\r\n',
      { waiting: true, newMessages: 2, oldMessages: 8 },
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
    expect(parseMessageSummary(body)).toEqual(expected);
  });

  it.each([
    ['an empty body', ''],
    ['no Messages-Waiting', 'Voice-Message: 2/0\r\n'],
    ['a Messages-Waiting that is neither yes nor no', 'Messages-Waiting: maybe\r\n'],
    ['XML', '<?xml version="1.0"?><x/>'],
  ])('refuses %s', (_, body) => {
    expect(parseMessageSummary(body)).toBeNull();
  });
});
