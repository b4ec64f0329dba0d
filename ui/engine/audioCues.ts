import { attempt } from './attempt';
import type { PhoneStore } from './store';

// The phone's own sounds: the ringtone file, the ringback, busy and key tones synthesized with
// Web Audio, and the waiting tone, a synthesized wave looped by an audio element on the call's
// output. Every Web Audio burst is scheduled on its context's clock; page timers only start bursts.

type AudioContextClass = new () => AudioContext;

export const RINGTONE_URL = '/ringtone.mp3';

/** Sine oscillators into one gain node: a trapezoid of `peak` rising for `rise` s, falling from `fallAt`. */
interface ToneBurst {
  frequencies: readonly number[];
  peak: number;
  rise: number;
  fallAt: number;
  length: number;
}

/** A burst that sounds once every `periodMs`. */
interface ToneRhythm {
  burst: ToneBurst;
  periodMs: number;
}

interface RepeatingToneSettings extends ToneRhythm {
  logs: { cycle: string; start: string; cleanup: string; close: string };
}

export const RINGBACK: RepeatingToneSettings = {
  burst: { frequencies: [440, 480], peak: 0.1, rise: 0.1, fallAt: 1.9, length: 2.0 },
  periodMs: 6000,
  logs: {
    cycle: 'Failed to play ringback cycle:',
    start: 'Failed to start ringback tone:',
    cleanup: 'Failed to clean up ringback:',
    close: 'Failed to close ringback AudioContext:',
  },
};

export const BUSY_TONE: RepeatingToneSettings = {
  burst: { frequencies: [480, 620], peak: 0.12, rise: 0.05, fallAt: 0.45, length: 0.5 },
  periodMs: 1000,
  logs: {
    cycle: 'Failed to play busy tone cycle:',
    start: 'Failed to start busy signal tone:',
    cleanup: 'Failed to clean up busy signal:',
    close: 'Failed to close busy signal AudioContext:',
  },
};

/** A second caller waits: one short beep now and then, quieter than the call. */
export const WAITING_TONE: ToneRhythm = {
  burst: { frequencies: [440], peak: 0.08, rise: 0.02, fallAt: 0.28, length: 0.3 },
  periodMs: 5000,
};

/** Enough for the waiting tone's 440 Hz, and a small file: 80 kB for five seconds. */
const WAVE_RATE = 8000;

const KEY_TONE_GAIN = 0.12;
const KEY_TONE_SECONDS = 0.12;

/** DTMF pairs (row Hz, column Hz) of the twelve key-pad keys. */
const DTMF_PAIRS: Readonly<Record<string, readonly [number, number]>> = {
  '1': [697, 1209],
  '2': [697, 1336],
  '3': [697, 1477],
  '4': [770, 1209],
  '5': [770, 1336],
  '6': [770, 1477],
  '7': [852, 1209],
  '8': [852, 1336],
  '9': [852, 1477],
  '*': [941, 1209],
  '0': [941, 1336],
  '#': [941, 1477],
};

/** The DTMF frequency pair of a key-pad key, or undefined for keys without a tone ("A", "+"). */
export function dtmfPair(key: string): readonly [number, number] | undefined {
  return Object.hasOwn(DTMF_PAIRS, key) ? DTMF_PAIRS[key] : undefined;
}

function defaultAudioContextClass(): AudioContextClass | undefined {
  if (typeof window === 'undefined') return undefined;
  const prefixed = (window as { webkitAudioContext?: AudioContextClass }).webkitAudioContext;
  return window.AudioContext ?? prefixed;
}

function connectPair(context: AudioContext, frequencies: readonly number[], gain: GainNode) {
  return frequencies.map((frequency) => {
    const oscillator = context.createOscillator();
    oscillator.type = 'sine';
    oscillator.frequency.value = frequency;
    oscillator.connect(gain);
    return oscillator;
  });
}

function playBurst(context: AudioContext, burst: ToneBurst): void {
  const now = context.currentTime;
  const gain = context.createGain();
  gain.gain.setValueAtTime(0, now);
  gain.gain.linearRampToValueAtTime(burst.peak, now + burst.rise);
  gain.gain.setValueAtTime(burst.peak, now + burst.fallAt);
  gain.gain.linearRampToValueAtTime(0, now + burst.length);
  gain.connect(context.destination);
  for (const oscillator of connectPair(context, burst.frequencies, gain)) {
    oscillator.start(now);
    oscillator.stop(now + burst.length);
  }
}

/** A tone repeated on a page timer, each burst in a context made for this one cue. */
class RepeatingTone {
  private timer: ReturnType<typeof setInterval> | undefined;
  private context: AudioContext | undefined;

  constructor(
    private readonly settings: RepeatingToneSettings,
    private readonly contextClass: () => AudioContextClass | undefined,
  ) {}

  start(): void {
    const Context = this.contextClass();
    if (!Context || this.timer !== undefined) return;
    try {
      const context = new Context();
      this.context = context;
      this.burst(context);
      this.timer = setInterval(() => this.burst(context), this.settings.periodMs);
    } catch (error) {
      console.error(this.settings.logs.start, error);
    }
  }

  stop(): void {
    try {
      clearInterval(this.timer);
      this.timer = undefined;
      const context = this.context;
      this.context = undefined;
      if (context && context.state !== 'closed') {
        context.close().catch((error: unknown) => console.error(this.settings.logs.close, error));
      }
    } catch (error) {
      console.error(this.settings.logs.cleanup, error);
    }
  }

  private burst(context: AudioContext): void {
    try {
      if (context.state === 'closed') return;
      // A context made without a user gesture may start suspended; the burst is scheduled anyway
      // and sounds as soon as the clock runs.
      if (context.state === 'suspended') {
        context.resume().catch((error: unknown) => console.error(this.settings.logs.cycle, error));
      }
      playBurst(context, this.settings.burst);
    } catch (error) {
      console.error(this.settings.logs.cycle, error);
    }
  }
}

/** The burst's level at `t` seconds into it: the trapezoid that `playBurst` schedules. */
function envelope(burst: ToneBurst, t: number): number {
  if (t < burst.rise) return (burst.peak * t) / burst.rise;
  if (t < burst.fallAt) return burst.peak;
  return (burst.peak * Math.max(0, burst.length - t)) / (burst.length - burst.fallAt);
}

/** One period of `rhythm` as a 16-bit mono WAV file: the burst, then silence to the period's end. */
export function toneWave(rhythm: ToneRhythm, rate = WAVE_RATE): Uint8Array {
  const samples = Math.round((rate * rhythm.periodMs) / 1000);
  const wave = new Uint8Array(44 + samples * 2);
  const view = new DataView(wave.buffer);
  const text = (at: number, value: string) =>
    [...value].forEach((char, i) => view.setUint8(at + i, char.charCodeAt(0)));
  text(0, 'RIFF');
  view.setUint32(4, 36 + samples * 2, true);
  text(8, 'WAVEfmt ');
  view.setUint32(16, 16, true); // the format chunk's size
  view.setUint16(20, 1, true); // PCM
  view.setUint16(22, 1, true); // mono
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 2, true); // bytes a second
  view.setUint16(32, 2, true); // bytes a sample
  view.setUint16(34, 16, true); // bits a sample
  text(36, 'data');
  view.setUint32(40, samples * 2, true);
  const { burst } = rhythm;
  for (let i = 0; i < Math.min(samples, Math.round(burst.length * rate)); i++) {
    const t = i / rate;
    const sum = burst.frequencies.reduce((all, f) => all + Math.sin(2 * Math.PI * f * t), 0);
    const value = Math.max(-1, Math.min(1, sum * envelope(burst, t)));
    view.setInt16(44 + i * 2, Math.round(value * 0x7fff), true);
  }
  return wave;
}

const dataUrl = (type: string, bytes: Uint8Array) => {
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return `data:${type};base64,${btoa(binary)}`;
};

/**
 * A tone looped by an audio element on the output `output` gives. Not Web Audio: this engine's
 * contexts always play on the system default, even with nothing connected to their destination.
 */
class OutputTone {
  private player: HTMLAudioElement | undefined;
  private src: string | undefined;

  constructor(
    private readonly name: string,
    private readonly rhythm: ToneRhythm,
    private readonly createAudio: (src?: string) => HTMLAudioElement,
    private readonly output: (() => Promise<string>) | undefined,
  ) {}

  start(): void {
    if (this.player) return;
    try {
      this.src ??= dataUrl('audio/wav', toneWave(this.rhythm));
      // No source until it is on its output: the engine would open the default output for it first.
      const player = this.createAudio();
      player.loop = true;
      this.player = player;
      const src = this.src;
      const output = this.output;
      const routed = output
        ? attempt(async () => player.setSinkId(await output()))
        : Promise.resolve();
      routed
        .catch((error: unknown) =>
          console.error(`SIP Context: The ${this.name} plays on the default output:`, error),
        )
        .finally(() => {
          if (this.player !== player) return; // stopped while its output was being found
          player.src = src;
          attempt(() => player.play()).catch((error: unknown) =>
            console.error(`Failed to start the ${this.name}:`, error),
          );
        });
    } catch (error) {
      console.error(`Failed to start the ${this.name}:`, error);
    }
  }

  /** Stops it and lets its output go: a paused element keeps its output stream until collected. */
  stop(): void {
    const player = this.player;
    this.player = undefined;
    if (!player) return;
    player.pause();
    player.removeAttribute('src');
    player.load();
  }
}

/** Where the ringtone plays: the chosen ringer, found before it starts and let go when it stops. */
export interface RingerOutput {
  route(player: HTMLAudioElement): Promise<void>;
  release(): void;
}

class Ringtone {
  private player: HTMLAudioElement | undefined;

  constructor(
    private readonly enabled: () => boolean,
    private readonly createAudio: (src: string) => HTMLAudioElement,
    private readonly output: RingerOutput | undefined,
  ) {}

  start(): void {
    if (!this.enabled()) return;
    try {
      this.rewind();
      const player = this.createAudio(RINGTONE_URL);
      player.loop = true;
      this.player = player;
      if (!this.output) {
        this.play(player);
        return;
      }
      // A ringer that cannot be chosen leaves the ringtone on the default output.
      this.output
        .route(player)
        .catch((error: unknown) =>
          console.error('SIP Context: The ringer could not be used:', error),
        )
        .finally(() => {
          if (this.player === player) this.play(player);
          else this.output?.release(); // stopped while the ringer was being found
        });
    } catch (error) {
      this.reportPlayFailure(error);
    }
  }

  stop(): void {
    try {
      this.rewind();
      this.player = undefined;
      this.output?.release();
    } catch (error) {
      console.error('Failed to clean up ringtone:', error);
    }
  }

  private play(player: HTMLAudioElement): void {
    // Runs after the ringer was found too, where a throw would not reach `start`'s catch.
    attempt(() => player.play()).catch((error: unknown) => this.reportPlayFailure(error));
  }

  private rewind(): void {
    if (!this.player) return;
    this.player.pause();
    this.player.currentTime = 0;
  }

  private reportPlayFailure(error: unknown): void {
    if ((error as { name?: unknown } | null)?.name === 'NotAllowedError') {
      console.warn('SIP Context: Autoplay of ringtone blocked by browser:', error);
    } else {
      console.error('Failed to start web/desktop ringtone:', error);
    }
  }
}

export interface AudioCueOptions {
  ringtoneEnabled: () => boolean;
  /** Defaults to the page's AudioContext (or webkitAudioContext); undefined means no Web Audio. */
  audioContextClass?: () => AudioContextClass | undefined;
  /** Makes an audio element, with no source when `src` is left out. */
  createAudio?: (src?: string) => HTMLAudioElement;
  ringer?: RingerOutput;
  /** The output the call is heard on, where the waiting tone plays; the default unless set. */
  callOutput?: () => Promise<string>;
}

export interface AudioCues {
  startRingtone(): void;
  stopRingtone(): void;
  startRingback(): void;
  stopRingback(): void;
  startBusyTone(): void;
  stopBusyTone(): void;
  startWaitingTone(): void;
  stopWaitingTone(): void;
  playLocalDtmfTone(key: string): void;
  /** Stops every cue and closes the key-tone context. */
  dispose(): void;
}

export function createAudioCues(options: AudioCueOptions): AudioCues {
  const contextClass = options.audioContextClass ?? defaultAudioContextClass;
  const createAudio = options.createAudio ?? ((src) => new Audio(src));
  const ringtone = new Ringtone(options.ringtoneEnabled, createAudio, options.ringer);
  const ringback = new RepeatingTone(RINGBACK, contextClass);
  const busyTone = new RepeatingTone(BUSY_TONE, contextClass);
  const waitingTone = new OutputTone('waiting tone', WAITING_TONE, createAudio, options.callOutput);
  let keyContext: AudioContext | undefined;

  function playLocalDtmfTone(key: string): void {
    const Context = contextClass();
    if (!Context) return;
    try {
      if (!keyContext || keyContext.state === 'closed') keyContext = new Context();
      if (keyContext.state === 'suspended') void keyContext.resume().catch(() => undefined);
      const pair = dtmfPair(key);
      if (!pair) return;
      const now = keyContext.currentTime;
      const gain = keyContext.createGain();
      gain.gain.setValueAtTime(KEY_TONE_GAIN, now);
      gain.connect(keyContext.destination);
      for (const oscillator of connectPair(keyContext, pair, gain)) {
        oscillator.start(now);
        oscillator.stop(now + KEY_TONE_SECONDS);
      }
    } catch (error) {
      console.error('Failed to play local DTMF tone:', error);
    }
  }

  return {
    startRingtone: () => ringtone.start(),
    stopRingtone: () => ringtone.stop(),
    startRingback: () => ringback.start(),
    stopRingback: () => ringback.stop(),
    startBusyTone: () => busyTone.start(),
    stopBusyTone: () => busyTone.stop(),
    startWaitingTone: () => waitingTone.start(),
    stopWaitingTone: () => waitingTone.stop(),
    playLocalDtmfTone,
    dispose() {
      ringtone.stop();
      waitingTone.stop();
      ringback.stop();
      busyTone.stop();
      const context = keyContext;
      keyContext = undefined;
      if (context && context.state !== 'closed') {
        context
          .close()
          .catch((error: unknown) => console.error('Failed to close DTMF AudioContext:', error));
      }
    },
  };
}

/**
 * Makes the call cues follow the call state and the ringtone preference: ringtone while "Incoming",
 * ringback while "Calling", busy tone while "Ended". `onIncoming` runs each time a call starts ringing.
 * The ringback starts once `outgoingSent` says the call's INVITE has left (false: it never will):
 * the far end cannot ring before that, and opening the tone's audio output while the microphone
 * opens and the offer is made would hold the call up on a busy machine.
 * Returns the function that stops following.
 */
export function followCallCues(
  store: PhoneStore,
  cues: AudioCues,
  onIncoming: () => void,
  outgoingSent: () => Promise<boolean>,
): () => void {
  let calling = 0;
  const apply = (callState: string, justBecameIncoming: boolean) => {
    cues.stopRingtone();
    cues.stopRingback();
    cues.stopBusyTone();
    if (callState === 'Incoming') {
      cues.startRingtone();
      if (justBecameIncoming) onIncoming();
    }
    const call = ++calling;
    if (callState === 'Calling') {
      void outgoingSent().then((sent) => {
        if (sent && call === calling) cues.startRingback();
      });
    }
    if (callState === 'Ended') cues.startBusyTone();
  };
  apply(store.state.callState, store.state.callState === 'Incoming');
  return store.subscribe((state, previous) => {
    // A caller waiting beside the current call hears of it by the waiting tone, never the ringtone.
    const waiting = state.otherCalls.some((call) => call.state === 'Incoming');
    if (waiting !== previous.otherCalls.some((call) => call.state === 'Incoming')) {
      if (waiting) cues.startWaitingTone();
      else cues.stopWaitingTone();
    }
    if (state.callState !== previous.callState) {
      apply(state.callState, state.callState === 'Incoming');
    } else if (state.incomingRingtoneEnabled !== previous.incomingRingtoneEnabled) {
      // Only the ringtone depends on the preference; the other cues keep their rhythm.
      cues.stopRingtone();
      if (state.callState === 'Incoming') cues.startRingtone();
    }
  });
}
