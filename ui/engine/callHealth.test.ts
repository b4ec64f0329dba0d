import { describe, expect, it } from 'vitest';
import { offerHoldsUs } from './callHealth';

const sdp = (...lines: string[]) =>
  ['v=0', 'o=- 1 2 IN IP4 127.0.0.1', 's=-', ...lines, ''].join('\r\n');

describe('an offer that holds us', () => {
  it.each<[string, boolean, string]>([
    ['no direction at all', false, sdp('c=IN IP4 127.0.0.1', 'm=audio 4000 RTP/AVP 0')],
    ['audio sendonly', true, sdp('c=IN IP4 127.0.0.1', 'm=audio 4000 RTP/AVP 0', 'a=sendonly')],
    ['audio inactive', true, sdp('m=audio 4000 RTP/AVP 0', 'a=inactive')],
    ['audio recvonly', false, sdp('m=audio 4000 RTP/AVP 0', 'a=recvonly')],
    ['session sendonly, audio silent', true, sdp('a=sendonly', 'm=audio 4000 RTP/AVP 0')],
    [
      'session sendonly, audio sendrecv',
      false,
      sdp('a=sendonly', 'm=audio 4000 RTP/AVP 0', 'a=sendrecv'),
    ],
    [
      'video held, audio not',
      false,
      sdp('m=video 5000 RTP/AVP 96', 'a=inactive', 'm=audio 4000 RTP/AVP 0', 'a=sendrecv'),
    ],
    [
      'audio held before a video line',
      true,
      sdp('m=audio 4000 RTP/AVP 0', 'a=sendonly', 'm=video 5000 RTP/AVP 96', 'a=sendrecv'),
    ],
    ['the null address of older phones', true, sdp('m=audio 4000 RTP/AVP 0', 'c=IN IP4 0.0.0.0')],
  ])('%s holds us: %s', (_case, held, offer) => {
    expect(offerHoldsUs(offer)).toBe(held);
  });
});
