// The mix of a three-way call, made on our side with Web Audio: each far end is sent our
// microphone plus the other far end, through its own destination node, in place of the microphone
// track its sender carried. Only tracks are swapped (`replaceTrack`), so nothing is renegotiated,
// and each sender gets its own track back when the mix is taken down.

export type AudioContextClass = new () => AudioContext;

/** One call in the mix: its audio sender and what its far end sends us. */
export interface MixLeg {
  sender: RTCRtpSender;
  remote: MediaStream;
}

/** The page's Web Audio context class; none where the page has no Web Audio. */
export function pageAudioContextClass(): AudioContextClass | undefined {
  return typeof window === 'undefined' ? undefined : window.AudioContext;
}

export class ConferenceMix {
  private readonly context: AudioContext;
  private readonly microphone: GainNode;
  /** Where our voice enters the mix: the first leg's own microphone track. */
  private voice: MediaStreamAudioSourceNode;
  /** The track each sender carried before the mix, given back when it is taken down. */
  private readonly ownTracks: (MediaStreamTrack | null)[];
  private closed = false;

  /**
   * Builds the mix of `legs` with `microphone` (our voice, the track the first leg sent). Nothing
   * is sent through it until `start`.
   */
  constructor(
    Context: AudioContextClass,
    microphone: MediaStreamTrack,
    private readonly legs: readonly MixLeg[],
  ) {
    this.context = new Context();
    this.ownTracks = legs.map((leg) => leg.sender.track);
    this.microphone = this.context.createGain();
    this.voice = this.context.createMediaStreamSource(new MediaStream([microphone]));
    this.voice.connect(this.microphone);
  }

  /** The own track of `sender` (given back when the mix is taken down), if it is one of the mix's. */
  ownTrackOf(sender: RTCRtpSender): MediaStreamTrack | null | undefined {
    const index = this.legs.findIndex((leg) => leg.sender === sender);
    return index < 0 ? undefined : this.ownTracks[index];
  }

  /**
   * Puts `track` in place of the own track of `sender` (another microphone was chosen): the first
   * leg's is our voice in the mix, which then comes from the new track.
   */
  replaceOwnTrack(sender: RTCRtpSender, track: MediaStreamTrack): void {
    const index = this.legs.findIndex((leg) => leg.sender === sender);
    if (index < 0 || this.closed) return;
    this.ownTracks[index] = track;
    if (index !== 0) return;
    this.voice.disconnect();
    this.voice = this.context.createMediaStreamSource(new MediaStream([track]));
    this.voice.connect(this.microphone);
  }

  /** Each leg's sender carries its mix from now on. */
  async start(): Promise<void> {
    const remotes = this.legs.map((leg) => this.context.createMediaStreamSource(leg.remote));
    await Promise.all(
      this.legs.map((leg, index) => {
        const mix = this.context.createMediaStreamDestination();
        this.microphone.connect(mix);
        remotes.forEach((remote, other) => {
          if (other !== index) remote.connect(mix);
        });
        return leg.sender.replaceTrack(mix.stream.getAudioTracks()[0] ?? null);
      }),
    );
    // A context made without a user's gesture may start suspended.
    if (this.context.state === 'suspended') await this.context.resume();
  }

  /** Our microphone in the mix: muting silences us to both far ends, not them to each other. */
  setMicrophone(on: boolean): void {
    this.microphone.gain.value = on ? 1 : 0;
  }

  /**
   * Gives each sender in `restore` that is one of the mix's its own track back, enabled as `on`
   * says, and closes the mix. The own tracks of the other legs (calls that ended) are stopped: a
   * call's end stops only what its sender carries, the mix, and would leave the microphone open.
   * Safe to call again.
   */
  async close(restore: readonly { sender: RTCRtpSender; on: boolean }[]): Promise<void> {
    if (this.closed) return;
    this.closed = true;
    const kept = new Set(restore.map(({ sender }) => sender));
    this.legs.forEach((leg, index) => {
      if (!kept.has(leg.sender)) this.ownTracks[index]?.stop();
    });
    try {
      await Promise.all(
        restore.map(({ sender, on }) => {
          const own = this.ownTracks[this.legs.findIndex((leg) => leg.sender === sender)];
          if (!own) return undefined;
          own.enabled = on;
          return sender.replaceTrack(own);
        }),
      );
    } finally {
      await this.context.close();
    }
  }
}
