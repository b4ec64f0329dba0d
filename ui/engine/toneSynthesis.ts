import type { AudioContextClass } from './conference';

// The tones the phone makes itself with Web Audio: ringback, busy and key tones. Every burst is
// scheduled on its context's clock; page timers only start bursts. A context lives while its tone
// sounds and is closed after, so no output stream stays open for a tone that is not playing.

/** Sine oscillators into one gain node: a trapezoid of `peak` rising for `rise` s, falling from `fallAt`. */
export interface ToneBurst {
  frequencies: readonly number[];
  peak: number;
  rise: number;
  fallAt: number;
  length: number;
}

/** A burst that sounds once every `periodMs`. */
export interface ToneRhythm {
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

const KEY_TONE_GAIN = 0.12;
const KEY_TONE_SECONDS = 0.12;
/** How long the key tones' context outlives the last key: a run of keys shares one. */
export const KEY_TONES_IDLE_MS = 2000;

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

export function defaultAudioContextClass(): AudioContextClass | undefined {
  if (typeof window === 'undefined') return undefined;
  const prefixed = (window as { webkitAudioContext?: AudioContextClass }).webkitAudioContext;
  return window.AudioContext ?? prefixed;
}

/** The burst's level at `t` seconds into it: the trapezoid that `playBurst` schedules. */
export function envelope(burst: ToneBurst, t: number): number {
  if (t < burst.rise) return (burst.peak * t) / burst.rise;
  if (t < burst.fallAt) return burst.peak;
  return (burst.peak * Math.max(0, burst.length - t)) / (burst.length - burst.fallAt);
}

function startOscillators(
  context: AudioContext,
  frequencies: readonly number[],
  gain: GainNode,
  seconds: number,
) {
  const now = context.currentTime;
  gain.connect(context.destination);
  for (const frequency of frequencies) {
    const oscillator = context.createOscillator();
    oscillator.type = 'sine';
    oscillator.frequency.value = frequency;
    oscillator.connect(gain);
    oscillator.start(now);
    oscillator.stop(now + seconds);
  }
}

function playBurst(context: AudioContext, burst: ToneBurst): void {
  const now = context.currentTime;
  const gain = context.createGain();
  gain.gain.setValueAtTime(0, now);
  gain.gain.linearRampToValueAtTime(burst.peak, now + burst.rise);
  gain.gain.setValueAtTime(burst.peak, now + burst.fallAt);
  gain.gain.linearRampToValueAtTime(0, now + burst.length);
  startOscillators(context, burst.frequencies, gain, burst.length);
}

function closeContext(context: AudioContext | undefined, log: string): void {
  if (context && context.state !== 'closed') {
    context.close().catch((error: unknown) => console.error(log, error));
  }
}

/** A tone repeated on a page timer, each burst in a context made for this one cue. */
export class RepeatingTone {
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
      closeContext(context, this.settings.logs.close);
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

/** The key pad's local tones: one context for a run of keys, closed once the keys rest. */
export class KeyTones {
  private context: AudioContext | undefined;
  private idle: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly contextClass: () => AudioContextClass | undefined) {}

  play(key: string): void {
    const pair = dtmfPair(key);
    const Context = this.contextClass();
    if (!pair || !Context) return;
    try {
      if (!this.context || this.context.state === 'closed') this.context = new Context();
      const context = this.context;
      if (context.state === 'suspended') void context.resume().catch(() => undefined);
      const gain = context.createGain();
      gain.gain.setValueAtTime(KEY_TONE_GAIN, context.currentTime);
      startOscillators(context, pair, gain, KEY_TONE_SECONDS);
      clearTimeout(this.idle);
      this.idle = setTimeout(() => this.close(), KEY_TONES_IDLE_MS);
    } catch (error) {
      console.error('Failed to play local DTMF tone:', error);
    }
  }

  close(): void {
    clearTimeout(this.idle);
    this.idle = undefined;
    const context = this.context;
    this.context = undefined;
    closeContext(context, 'Failed to close DTMF AudioContext:');
  }
}
