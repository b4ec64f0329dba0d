import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Session } from 'sip.js';
import { holdKeys, queueTelephoneEvent, sendInfoKey, whenKeysMayGo } from './dtmfSender';

/** A DTMF sender that plays each inserted tone until the test ends it, as the browser's does. */
class FakeDtmfSender extends EventTarget {
  toneBuffer = '';
  readonly inserted: string[] = [];
  insertDTMF = vi.fn((tones: string) => {
    // A new insert replaces whatever was still waiting in the buffer.
    this.toneBuffer = tones;
    this.inserted.push(tones);
  });
  finishTone(): void {
    this.toneBuffer = '';
    this.dispatchEvent(Object.assign(new Event('tonechange'), { tone: '' }));
  }
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('telephone events', () => {
  it('a fast run of keys loses none: each waits for the one before, one insert per key', () => {
    const dtmf = new FakeDtmfSender();
    const sender = dtmf as unknown as RTCDTMFSender;
    for (const key of ['1', '5', '#', '0']) queueTelephoneEvent(sender, key);
    expect(dtmf.inserted).toEqual(['1']);
    dtmf.dispatchEvent(Object.assign(new Event('tonechange'), { tone: '1' }));
    expect(dtmf.inserted).toEqual(['1']);
    for (let i = 0; i < 3; i += 1) dtmf.finishTone();
    expect(dtmf.inserted).toEqual(['1', '5', '#', '0']);
    expect(dtmf.insertDTMF).toHaveBeenLastCalledWith('0', 100, 70);
    dtmf.finishTone();
    queueTelephoneEvent(sender, '9');
    expect(dtmf.inserted).toEqual(['1', '5', '#', '0', '9']);
  });

  it('keys pressed while the codec changes wait for it, in order, and later ones follow them', async () => {
    const session = {} as Session;
    const sent: string[] = [];
    const press = (key: string) => whenKeysMayGo(session, () => sent.push(key));
    press('1');
    expect(sent).toEqual(['1']);
    let release!: () => void;
    holdKeys(session, new Promise((resolve) => (release = resolve)));
    press('5');
    press('#');
    await Promise.resolve();
    expect(sent).toEqual(['1']);
    release();
    press('0');
    await vi.waitFor(() => expect(sent).toEqual(['1', '5', '#', '0']));
  });

  it('logs a failing insert and goes on with the next key', () => {
    const dtmf = new FakeDtmfSender();
    dtmf.insertDTMF.mockImplementationOnce(() => {
      dtmf.toneBuffer = '';
      throw new Error('InvalidStateError');
    });
    queueTelephoneEvent(dtmf as unknown as RTCDTMFSender, '1');
    queueTelephoneEvent(dtmf as unknown as RTCDTMFSender, '2');
    expect(console.error).toHaveBeenCalledWith(
      'SIP Context: Failed to send DTMF tone over WebRTC:',
      expect.any(Error),
    );
    expect(dtmf.inserted).toEqual(['2']);
  });
});

describe('SIP INFO', () => {
  it('sends each key in its own dtmf-relay INFO, the next only after the one before was answered', async () => {
    let answer: () => void = () => undefined;
    const info = vi.fn(() => new Promise<void>((resolve) => (answer = resolve)));
    const session = { info } as unknown as Session;
    sendInfoKey(session, '1');
    sendInfoKey(session, '#');
    await vi.waitFor(() => expect(info).toHaveBeenCalledTimes(1));
    expect(info).toHaveBeenCalledWith({
      requestOptions: {
        body: {
          contentDisposition: 'render',
          contentType: 'application/dtmf-relay',
          content: 'Signal=1\r\nDuration=100\r\n',
        },
      },
    });
    answer();
    await vi.waitFor(() => expect(info).toHaveBeenCalledTimes(2));
    expect(JSON.stringify(info.mock.calls[1])).toContain('Signal=#');
  });
});
