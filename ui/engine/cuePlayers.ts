import { attempt } from './attempt';
import type { ToneRhythm } from './toneSynthesis';
import { toneWaveUrl } from './toneWave';

// The cues played by audio elements: the ringtone file on the ringer, and the waiting tone on the
// call's output. An element is let go the moment its cue stops: a paused element keeps its output
// stream open until it is collected.

export const RINGTONE_URL = '/ringtone.mp3';

/** Stops `player` and closes its output stream at once. */
export function release(player: HTMLMediaElement): void {
  player.pause();
  player.removeAttribute('src');
  player.load();
}

/**
 * A tone looped by an audio element on the output `output` gives. Not Web Audio: this engine's
 * contexts always play on the system default, even with nothing connected to their destination.
 */
export class OutputTone {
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
      this.src ??= toneWaveUrl(this.rhythm);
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

  stop(): void {
    const player = this.player;
    this.player = undefined;
    if (player) release(player);
  }
}

/** Where the ringtone plays: the chosen ringer, found before it starts and let go when it stops. */
export interface RingerOutput {
  route(player: HTMLAudioElement): Promise<void>;
  release(): void;
}

export class Ringtone {
  private player: HTMLAudioElement | undefined;

  constructor(
    private readonly enabled: () => boolean,
    private readonly createAudio: (src: string) => HTMLAudioElement,
    private readonly output: RingerOutput | undefined,
  ) {}

  start(): void {
    if (!this.enabled()) return;
    try {
      this.letGo();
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
      this.letGo();
      this.output?.release();
    } catch (error) {
      console.error('Failed to clean up ringtone:', error);
    }
  }

  private letGo(): void {
    const player = this.player;
    this.player = undefined;
    if (player) release(player);
  }

  private play(player: HTMLAudioElement): void {
    // Runs after the ringer was found too, where a throw would not reach `start`'s catch.
    attempt(() => player.play()).catch((error: unknown) => this.reportPlayFailure(error));
  }

  private reportPlayFailure(error: unknown): void {
    if ((error as { name?: unknown } | null)?.name === 'NotAllowedError') {
      console.warn('SIP Context: Autoplay of ringtone blocked by browser:', error);
    } else {
      console.error('Failed to start web/desktop ringtone:', error);
    }
  }
}
