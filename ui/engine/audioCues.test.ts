import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAudioCues, followCallCues, type AudioCues } from './audioCues';
import { KEY_TONES_IDLE_MS, WAITING_TONE, dtmfPair } from './toneSynthesis';
import { toneWave } from './toneWave';
import { makeStore } from './callFakes';

// A Web Audio stand-in that records what is scheduled on its clock.
class FakeParam {
  value = 0;
  readonly events: [string, number, number][] = [];
  setValueAtTime(value: number, time: number) {
    this.events.push(['set', value, time]);
  }
  linearRampToValueAtTime(value: number, time: number) {
    this.events.push(['ramp', value, time]);
  }
}

class FakeOscillator {
  type = 'sine';
  frequency = new FakeParam();
  startedAt?: number;
  stoppedAt?: number;
  connect() {}
  start(time: number) {
    this.startedAt = time;
  }
  stop(time: number) {
    this.stoppedAt = time;
  }
}

class FakeContext {
  static made: FakeContext[] = [];
  static startState: AudioContextState = 'running';
  state = FakeContext.startState;
  currentTime = 10;
  readonly destination = {};
  readonly oscillators: FakeOscillator[] = [];
  readonly gains: { gain: FakeParam; connect(): void }[] = [];
  constructor() {
    FakeContext.made.push(this);
  }
  createOscillator() {
    const oscillator = new FakeOscillator();
    this.oscillators.push(oscillator);
    return oscillator;
  }
  createGain() {
    const gain = { gain: new FakeParam(), connect() {} };
    this.gains.push(gain);
    return gain;
  }
  resume = vi.fn(async () => {
    this.state = 'running';
  });
  close = vi.fn(async () => {
    this.state = 'closed';
  });
}

class FakePlayer {
  static made: FakePlayer[] = [];
  static playFailure: Error | undefined;
  loop = false;
  currentTime = 0;
  paused = true;
  sinkFailure: Error | undefined;
  /** The output chosen and the start of playback, in order. */
  readonly steps: string[] = [];
  private source = '';
  constructor(src?: string) {
    if (src) this.source = src;
    FakePlayer.made.push(this);
  }
  get src() {
    return this.source;
  }
  set src(value: string) {
    this.source = value;
    this.steps.push('src');
  }
  setSinkId = vi.fn(async (sink: string) => {
    if (this.sinkFailure) throw this.sinkFailure;
    this.steps.push(`sink ${sink}`);
  });
  play = vi.fn(async () => {
    if (FakePlayer.playFailure) throw FakePlayer.playFailure;
    this.steps.push('play');
    this.paused = false;
  });
  pause() {
    this.paused = true;
  }
  removeAttribute(name: string) {
    if (name === 'src') this.source = '';
  }
  load() {
    this.steps.push('load');
  }
}

function makeCues(ringtoneEnabled = () => true, callOutput?: () => Promise<string>): AudioCues {
  return createAudioCues({
    ringtoneEnabled,
    callOutput,
    audioContextClass: () => FakeContext as unknown as new () => AudioContext,
    createAudio: (src) => new FakePlayer(src) as unknown as HTMLAudioElement,
  });
}

const frequencies = (context: FakeContext) =>
  context.oscillators.map((oscillator) => oscillator.frequency.value);

beforeEach(() => {
  vi.useFakeTimers();
  FakeContext.made = [];
  FakeContext.startState = 'running';
  FakePlayer.made = [];
  FakePlayer.playFailure = undefined;
});

/** The outgoing call's INVITE has left. */
const inviteLeft = () => Promise.resolve(true);

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('busy tone', () => {
  it('gives one full burst and the start of a second during the 1200 ms of "Ended"', () => {
    const store = makeStore({ callState: 'Active' });
    followCallCues(store, makeCues(), () => undefined, inviteLeft);
    store.update({ callState: 'Ended' });
    const [context] = FakeContext.made;
    expect(frequencies(context)).toEqual([480, 620]);
    expect(context.gains[0].gain.events).toEqual([
      ['set', 0, 10],
      ['ramp', 0.12, 10.05],
      ['set', 0.12, 10.45],
      ['ramp', 0, 10.5],
    ]);
    expect(context.oscillators.map((o) => [o.startedAt, o.stoppedAt])).toEqual([
      [10, 10.5],
      [10, 10.5],
    ]);
    vi.advanceTimersByTime(999);
    expect(context.oscillators).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(context.oscillators).toHaveLength(4);
    vi.advanceTimersByTime(200);
    store.update({ callState: 'Idle' });
    expect(context.close).toHaveBeenCalled();
    vi.advanceTimersByTime(5000);
    expect(context.oscillators).toHaveLength(4);
  });
});

describe('ringback', () => {
  it('sounds 2 s in every 6 s while calling and is cut the moment the call is answered', async () => {
    const store = makeStore();
    followCallCues(store, makeCues(), () => undefined, inviteLeft);
    store.update({ callState: 'Calling' });
    await Promise.resolve();
    const [context] = FakeContext.made;
    expect(frequencies(context)).toEqual([440, 480]);
    expect(context.gains[0].gain.events).toEqual([
      ['set', 0, 10],
      ['ramp', 0.1, 10.1],
      ['set', 0.1, 11.9],
      ['ramp', 0, 12],
    ]);
    vi.advanceTimersByTime(6000);
    expect(context.gains).toHaveLength(2);
    vi.advanceTimersByTime(1000);
    store.update({ callState: 'Active' });
    expect(context.state).toBe('closed');
    expect(FakeContext.made).toHaveLength(1);
  });

  it.each([
    ['starts once the INVITE has left', true, 'Calling', 1],
    ['stays silent when the INVITE never leaves', false, 'Calling', 0],
    ['stays silent when the call was answered meanwhile', true, 'Active', 0],
    ['stays silent when the call ended meanwhile', true, 'Idle', 0],
  ] as const)('%s', async (_, left, stateMeanwhile, contexts) => {
    const store = makeStore();
    let leave: (left: boolean) => void = () => undefined;
    const sent = new Promise<boolean>((resolve) => (leave = resolve));
    followCallCues(
      store,
      makeCues(),
      () => undefined,
      () => sent,
    );
    store.update({ callState: 'Calling' });
    await Promise.resolve();
    expect(FakeContext.made).toHaveLength(0);
    if (stateMeanwhile !== 'Calling') store.update({ callState: stateMeanwhile });
    leave(left);
    await sent;
    await Promise.resolve();
    expect(FakeContext.made.filter((c) => frequencies(c)[0] === 440)).toHaveLength(contexts);
  });

  it('asks a suspended context to resume and still schedules the burst', () => {
    const cues = makeCues();
    FakeContext.startState = 'suspended';
    cues.startRingback();
    const [context] = FakeContext.made;
    expect(context.resume).toHaveBeenCalled();
    expect(context.oscillators).toHaveLength(2);
    cues.dispose();
  });
});

describe('ringtone', () => {
  it('loops the ringtone file while a call rings and raises the window once', () => {
    const store = makeStore();
    const onIncoming = vi.fn();
    followCallCues(store, makeCues(), onIncoming, inviteLeft);
    store.update({ callState: 'Incoming' });
    const [player] = FakePlayer.made;
    expect(player).toMatchObject({ src: '/ringtone.mp3', loop: true, paused: false });
    expect(onIncoming).toHaveBeenCalledTimes(1);
    store.update({ callState: 'Active' });
    expect(player).toMatchObject({ paused: true, src: '' }); // its output let go
    expect(player.steps.at(-1)).toBe('load');
  });

  it('follows the preference while ringing; silent calls still raise the window', () => {
    const store = makeStore({ incomingRingtoneEnabled: false });
    const onIncoming = vi.fn();
    followCallCues(
      store,
      makeCues(() => store.state.incomingRingtoneEnabled),
      onIncoming,
      inviteLeft,
    );
    store.update({ callState: 'Incoming' });
    expect(FakePlayer.made).toHaveLength(0);
    expect(onIncoming).toHaveBeenCalledTimes(1);

    store.update({ incomingRingtoneEnabled: true });
    expect(FakePlayer.made).toHaveLength(1);
    expect(FakePlayer.made[0].paused).toBe(false);
    store.update({ incomingRingtoneEnabled: false });
    expect(FakePlayer.made[0].paused).toBe(true);
    expect(onIncoming).toHaveBeenCalledTimes(1);
  });

  it('warns when autoplay is refused and keeps ringing on screen', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const refusal = new DOMException('play() needs a gesture', 'NotAllowedError');
    FakePlayer.playFailure = refusal;
    makeCues().startRingtone();
    await vi.advanceTimersByTimeAsync(0);
    expect(warn).toHaveBeenCalledWith(
      'SIP Context: Autoplay of ringtone blocked by browser:',
      refusal,
    );
  });
});

describe('key tones', () => {
  it.each([
    ['1', [697, 1209]],
    ['5', [770, 1336]],
    ['9', [852, 1477]],
    ['*', [941, 1209]],
    ['0', [941, 1336]],
    ['#', [941, 1477]],
  ])('key %s sounds its DTMF pair for 120 ms at gain 0.12', (key, pair) => {
    const cues = makeCues();
    cues.playLocalDtmfTone(key);
    const [context] = FakeContext.made;
    expect(frequencies(context)).toEqual(pair);
    expect(context.gains[0].gain.events).toEqual([['set', 0.12, 10]]);
    expect(context.oscillators.map((o) => [o.startedAt, o.stoppedAt])).toEqual([
      [10, 10.12],
      [10, 10.12],
    ]);
  });

  it('has no tone for "+" or letters, shares one context, and closes it at teardown', () => {
    expect(dtmfPair('+')).toBeUndefined();
    expect(dtmfPair('A')).toBeUndefined();
    expect(dtmfPair('toString')).toBeUndefined();
    const cues = makeCues();
    cues.playLocalDtmfTone('+');
    cues.playLocalDtmfTone('1');
    cues.playLocalDtmfTone('2');
    expect(FakeContext.made).toHaveLength(1);
    expect(FakeContext.made[0].oscillators).toHaveLength(4);
    cues.dispose();
    expect(FakeContext.made[0].close).toHaveBeenCalled();
  });

  it('closes the context once the keys rest, and opens one again for the next key', () => {
    const cues = makeCues();
    cues.playLocalDtmfTone('1');
    vi.advanceTimersByTime(KEY_TONES_IDLE_MS - 1);
    cues.playLocalDtmfTone('2');
    vi.advanceTimersByTime(KEY_TONES_IDLE_MS - 1);
    const [first] = FakeContext.made;
    expect(first.close).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(first.state).toBe('closed');
    cues.playLocalDtmfTone('3');
    expect(FakeContext.made).toHaveLength(2);
    expect(frequencies(FakeContext.made[1])).toEqual([697, 1477]);
  });

  it('does nothing without Web Audio', () => {
    const cues = createAudioCues({
      ringtoneEnabled: () => true,
      audioContextClass: () => undefined,
    });
    expect(() => {
      cues.playLocalDtmfTone('1');
      cues.startRingback();
      cues.startBusyTone();
    }).not.toThrow();
  });
});

describe('waiting tone', () => {
  const waiting = { id: 'w', name: '', number: '2003', held: false, duration: 0 };

  it('loops a beep on the output the call is heard on while a caller waits, without Web Audio, the ringtone or raising the window', async () => {
    const store = makeStore({ callState: 'Active' });
    const onIncoming = vi.fn();
    const cues = makeCues(
      () => true,
      async () => 'hs-out',
    );
    followCallCues(store, cues, onIncoming, inviteLeft);
    store.update({ otherCalls: [{ ...waiting, state: 'Incoming' }] });
    await vi.advanceTimersByTimeAsync(0);
    const [player] = FakePlayer.made;
    expect(player).toMatchObject({ loop: true, paused: false });
    expect(player.src).toMatch(/^data:audio\/wav;base64,/);
    expect(player.steps).toEqual(['sink hs-out', 'src', 'play']);
    expect(FakeContext.made).toHaveLength(0); // nothing on the system default
    expect(onIncoming).not.toHaveBeenCalled();
    store.update({ otherCalls: [{ ...waiting, state: 'Held', held: true }] });
    expect(player).toMatchObject({ paused: true, src: '' }); // its output let go
    expect(player.steps.at(-1)).toBe('load');
  });

  it.each([
    ['plays on the default output when the call output is refused', 'refused', ['play']],
    ['stays silent when stopped while the output is found', 'stopped', []],
  ] as const)('%s', async (_, outcome, steps) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    let answer: (sink: string) => void = () => undefined;
    const output = new Promise<string>((resolve) => (answer = resolve));
    const cues = makeCues(
      () => true,
      () => output,
    );
    cues.startWaitingTone();
    const [player] = FakePlayer.made;
    if (outcome === 'refused') player.sinkFailure = new DOMException('no device', 'NotFoundError');
    else cues.stopWaitingTone();
    answer('hs-out');
    await vi.advanceTimersByTimeAsync(0);
    expect(player.steps.filter((step) => step === 'play')).toEqual(steps);
    expect(error).toHaveBeenCalledTimes(outcome === 'refused' ? 1 : 0);
  });

  it('is one 440 Hz burst of 0.3 s at the tone level, then silence to the end of the 5 s period', () => {
    const wave = toneWave(WAITING_TONE);
    const view = new DataView(wave.buffer);
    const rate = view.getUint32(24, true);
    const samples = Int16Array.from({ length: view.getUint32(40, true) / 2 }, (_, i) =>
      view.getInt16(44 + i * 2, true),
    );
    expect([rate, samples.length / rate]).toEqual([8000, 5]);
    const burst = samples.subarray(0, 0.3 * rate);
    // Sign changes between the samples that are not zero: two in each cycle.
    const signs = [...burst].filter(Boolean).map(Math.sign);
    const crossings = signs.filter((sign, i) => i > 0 && sign !== signs[i - 1]).length;
    expect(Math.abs(crossings - 2 * 440 * 0.3)).toBeLessThanOrEqual(3);
    expect(Math.max(...burst) / 0x7fff).toBeCloseTo(0.08, 2);
    expect(samples.subarray(0.3 * rate).every((v) => v === 0)).toBe(true);
  });
});
