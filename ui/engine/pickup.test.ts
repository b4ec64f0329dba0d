import { describe, expect, it } from 'vitest';
import { pickupDial } from './pickup';
import type { LineState } from './presenceStore';

const named: LineState = {
  status: 'ringing',
  ringing: {
    callId: 'c1@pbx',
    localTag: 'bob',
    remoteTag: 'carol',
    caller: 'sip:2003@pbx.example',
  },
};
const unnamed: LineState = { status: 'ringing', ringing: null };

describe('pickupDial', () => {
  it.each([
    [
      'replaces the ringing dialog at its caller, with the tags as the caller knows them',
      named,
      '*8',
      { number: '2003', extraHeaders: ['Replaces: c1@pbx;to-tag=carol;from-tag=bob;early-only'] },
    ],
    [
      'dials the pickup code and the extension without the call named',
      unnamed,
      '*8',
      {
        number: '*82002',
        extraHeaders: [],
      },
    ],
    [
      'dials the pickup code when the caller has no number',
      { ...named, ringing: { ...named.ringing!, caller: 'sip:pbx.example' } },
      '*8',
      { number: '*82002', extraHeaders: [] },
    ],
    ['offers nothing without the call named or a code', unnamed, '', null],
    ['offers nothing at a line that does not ring', { status: 'busy', ringing: null }, '*8', null],
    ['offers nothing at a line not watched', undefined, '*8', null],
  ] as const)('%s', (_, line, code, expected) => {
    expect(pickupDial(line, '2002', code)).toEqual(expected);
  });
});
