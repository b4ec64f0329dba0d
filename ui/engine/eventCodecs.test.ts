import { describe, expect, it } from 'vitest';
import { codecsForClocks, eventClocksToMoveTo, keepEventClockCodecs } from './eventCodecs';

const sdp = (payloads: string, maps: string[]) =>
  [
    'v=0',
    'o=- 1 2 IN IP4 127.0.0.1',
    's=-',
    'c=IN IP4 127.0.0.1',
    't=0 0',
    `m=audio 4000 RTP/AVP ${payloads}`,
    ...maps,
    'a=sendrecv',
    '',
  ].join('\r\n');

const OPUS = ['a=rtpmap:111 opus/48000/2', 'a=fmtp:111 minptime=10;useinbandfec=1'];
const G722 = ['a=rtpmap:9 G722/8000'];
const PCMU = ['a=rtpmap:0 PCMU/8000'];
const EVENTS_8K = ['a=rtpmap:101 telephone-event/8000', 'a=fmtp:101 0-15'];
const EVENTS_48K = ['a=rtpmap:110 telephone-event/48000'];

describe('the codec DTMF needs', () => {
  it.each([
    [
      'opus with events only at 8000 Hz',
      sdp('111 9 0 101', [...OPUS, ...G722, ...PCMU, ...EVENTS_8K]),
      [8000],
    ],
    [
      'opus with events at 48000 Hz too',
      sdp('111 9 101 110', [...OPUS, ...G722, ...EVENTS_8K, ...EVENTS_48K]),
      undefined,
    ],
    [
      'G.722 first with events at 8000 Hz',
      sdp('9 111 101', [...G722, ...OPUS, ...EVENTS_8K]),
      undefined,
    ],
    ['PCMU by its static number, no rtpmap', sdp('0 101', EVENTS_8K), undefined],
    ['no telephone events at all', sdp('111 9', [...OPUS, ...G722]), undefined],
  ])('%s: move to %s', (_case, description, clocks) => {
    expect(eventClocksToMoveTo(description)).toEqual(clocks);
  });

  it('narrows an offer to G.722 and PCMU with their events, dropping opus and its lines', () => {
    const offer = sdp('111 9 0 101', [...OPUS, ...G722, ...PCMU, ...EVENTS_8K]);
    const narrowed = keepEventClockCodecs(offer);
    expect(narrowed).toContain('m=audio 4000 RTP/AVP 9 0 101\r\n');
    expect(narrowed).not.toContain('opus');
    expect(narrowed).not.toContain('a=fmtp:111');
    expect(narrowed).toContain('a=fmtp:101 0-15');
  });

  it('leaves an offer whole when no codec of the events clock would remain', () => {
    const offer = sdp('111 101', [...OPUS, ...EVENTS_8K]);
    expect(keepEventClockCodecs(offer)).toBe(offer);
  });

  it('orders our codecs of that clock G.722 first, then PCMU and PCMA', () => {
    const codec = (mimeType: string, clockRate: number) => ({ mimeType, clockRate });
    const ours = [
      codec('audio/opus', 48000),
      codec('audio/PCMA', 8000),
      codec('audio/telephone-event', 8000),
      codec('audio/PCMU', 8000),
      codec('audio/G722', 8000),
      codec('audio/telephone-event', 48000),
    ];
    expect(codecsForClocks(ours, [8000]).map((c) => c.mimeType)).toEqual([
      'audio/G722',
      'audio/PCMU',
      'audio/PCMA',
      'audio/telephone-event',
    ]);
  });
});
