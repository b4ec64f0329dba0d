// Test doubles for whole-phone call tests: far ends that answer, refuse, hang up, hold, transfer
// and replace calls, and the page around the engine (microphone tracks, Web Audio, audio elements,
// the desktop window), each watched so that a test can tell what we send, what we hear and which
// cue sounds. Used only by unit tests, with `sip.js`'s Inviter and Invitation mocked as the two
// session classes below.
import { vi, type Mock } from 'vitest';
import { SessionState, UserAgent, type URI } from 'sip.js';
import { FakeInvitation, FakeInviter, FakePeer, type FakeSession } from './callFakes';

export const OWN_DOMAIN = 'pbx.test';

let lastTrack = 0;

/** A media track: our microphone (on a device), a far end's voice, or a mix made on our side. */
export class FakeTrack {
  readonly id = `track-${++lastTrack}`;
  readonly kind = 'audio';
  enabled = true;
  readyState: 'live' | 'ended' = 'live';
  constructor(
    readonly role: 'microphone' | 'far end' | 'mix',
    /** The device of a microphone, the number of a far end. */
    readonly owner = '',
  ) {}
  stop(): void {
    this.readyState = 'ended';
  }
  addEventListener(): void {}
  removeEventListener(): void {}
}

export class FakeMediaStream extends EventTarget {
  readonly tracks: unknown[];
  constructor(tracks: unknown[] = []) {
    super();
    this.tracks = [...tracks];
  }
  getTracks = () => this.tracks;
  getAudioTracks = () => this.tracks;
  addTrack = (track: unknown) => void this.tracks.push(track);
  removeTrack = (track: unknown) => {
    const index = this.tracks.indexOf(track);
    if (index >= 0) this.tracks.splice(index, 1);
  };
}

class FakeNode {
  readonly inputs: FakeNode[] = [];
  connect(to: FakeNode): void {
    to.inputs.push(this);
  }
  disconnect(): void {}
}

class FakeParam {
  value = 1;
  setValueAtTime = (value: number) => void (this.value = value);
  linearRampToValueAtTime = () => undefined;
}

class FakeSource extends FakeNode {
  constructor(readonly stream: FakeMediaStream) {
    super();
  }
}

class FakeGain extends FakeNode {
  readonly gain = new FakeParam();
}

class FakeOscillator extends FakeNode {
  type = 'sine';
  readonly frequency = new FakeParam();
  start(): void {}
  stop(): void {}
}

class FakeDestination extends FakeNode {
  readonly track = new FakeTrack('mix');
  readonly stream = new FakeMediaStream([this.track]);
}

/** A Web Audio context that remembers what it made: tones' oscillators and mixes' destinations. */
export class FakeAudioContext {
  static made: FakeAudioContext[] = [];
  state: AudioContextState = 'running';
  currentTime = 0;
  readonly destination = new FakeNode();
  readonly oscillators: FakeOscillator[] = [];
  readonly destinations: FakeDestination[] = [];
  constructor() {
    FakeAudioContext.made.push(this);
  }
  resume = async () => void (this.state = 'running');
  close = async () => void (this.state = 'closed');
  createGain = () => new FakeGain();
  createOscillator = () => {
    const oscillator = new FakeOscillator();
    this.oscillators.push(oscillator);
    return oscillator;
  };
  createMediaStreamSource = (stream: FakeMediaStream) => new FakeSource(stream);
  createMediaStreamDestination = () => {
    const destination = new FakeDestination();
    this.destinations.push(destination);
    return destination;
  };

  get open(): boolean {
    return this.state !== 'closed';
  }

  /** Whether it made a tone with `frequency` (Hz). */
  plays(frequency: number): boolean {
    return this.oscillators.some((oscillator) => oscillator.frequency.value === frequency);
  }

  /** The live tracks that reach `track`, one of its mixes; a silenced gain passes none. */
  feeding(track: FakeTrack): FakeTrack[] {
    const through = (node: FakeNode): FakeTrack[] => [
      ...(node instanceof FakeSource ? (node.stream.tracks as FakeTrack[]) : []),
      ...(node instanceof FakeGain && node.gain.value === 0 ? [] : node.inputs.flatMap(through)),
    ];
    const destination = this.destinations.find((each) => each.track === track);
    return this.open && destination ? through(destination).filter(isLive) : [];
  }
}

const isLive = (track: FakeTrack) => track.readyState === 'live';

/** What a far end's session keeps: its number, the re-INVITEs it saw, the REFERs we sent it. */
interface FarEnd {
  readonly number: string;
  answered: boolean;
  /** Leaves our re-INVITEs unanswered until the test answers them. */
  slow: boolean;
  /** Our re-INVITEs, oldest first, until answered; `resumes` those that take a hold back. */
  readonly reInvites: { delegate: ReInviteDelegate; resumes: boolean }[];
  reInvitesSeen: number;
  /** Our REFERs on this session still waiting for their outcome. */
  readonly refers: { target: URI; options: ReferOptions }[];
}

interface ReInviteOptions {
  requestDelegate?: ReInviteDelegate;
  sessionDescriptionHandlerOptions?: { hold?: boolean };
}

interface ReInviteDelegate {
  onAccept?: () => void;
  onReject?: (response: { message: { statusCode: number } }) => void;
}

interface ReferOptions {
  requestDelegate?: { onReject?: (response: { message: { statusCode: number } }) => void };
  onNotify?: (notification: { accept: () => Promise<void>; request: { body: string } }) => void;
}

let lastDialog = 0;

function farEndParts(session: FakeSession, number: string): FarEnd {
  const refers: FarEnd['refers'] = [];
  Object.assign(session, {
    dialog: { callId: `dialog-${++lastDialog}@${OWN_DOMAIN}`, remoteTag: 'far', localTag: 'near' },
    refer: vi.fn(
      async (target: URI, options: ReferOptions) => void refers.push({ target, options }),
    ),
  });
  return { number, answered: false, slow: false, reInvites: [], reInvitesSeen: 0, refers };
}

/** The media the library makes for a session: our microphone on `device`, the far end's voice. */
function giveMedia(session: FakeSession, number: string, device: string): void {
  if (session.sessionDescriptionHandler) return;
  const peer = new FakePeer();
  const microphone = new FakeTrack('microphone', device);
  peer.audioSender.track = microphone;
  peer.receivers = [{ track: new FakeTrack('far end', number) }];
  session.withMedia(peer);
  Object.assign(session.sessionDescriptionHandler!, {
    localMediaStream: new FakeMediaStream([microphone]),
  });
}

/**
 * A far end that sends again after a hold: the browser reports its track anew, which the library
 * hands to the handler's delegate.
 */
function sendAgain(session: FakeSession): void {
  const handler = session.sessionDescriptionHandler;
  const track = handler?.peerConnection?.receivers[0]?.track;
  if (!handler || !track) return;
  handler.peerConnectionDelegate?.ontrack?.({ track, streams: [new FakeMediaStream([track])] });
}

/**
 * As the library's handler does once a session is over: the tracks it sends and receives are
 * stopped, the connection closed and let go. Tracks it no longer sends (a microphone a mix took
 * the place of) are left as they are.
 */
function releaseMedia(session: FakeSession): void {
  const handler = session.sessionDescriptionHandler;
  const peer = handler?.peerConnection;
  if (!handler || !peer) return;
  for (const { track } of peer.receivers) (track as FakeTrack).stop();
  (peer.audioSender.track as FakeTrack | null)?.stop();
  peer.moveTo('closed');
  Object.assign(handler, { peerConnection: undefined });
}

/** Our outgoing call, as the library's Inviter: the far end is the target's user. */
export class WorldInviter extends FakeInviter {
  /** The microphone device new sessions open. */
  static device = 'default';
  readonly far: FarEnd;
  /** The number of the far end whose REFER this call follows. */
  referredBy: string | undefined;
  readonly remoteIdentity: { uri: URI; displayName: string };
  constructor(userAgent: unknown, target: URI, options: unknown) {
    super(userAgent, target, options);
    this.far = farEndParts(this, target.user ?? '');
    this.remoteIdentity = { uri: target, displayName: '' };
  }
  override moveTo(state: SessionState): void {
    super.moveTo(state);
    if (state === SessionState.Terminated) releaseMedia(this);
  }
  /** The far end picks up. */
  answer(): void {
    giveMedia(this, this.far.number, WorldInviter.device);
    this.far.answered = true;
    this.moveTo(SessionState.Established);
  }
  /** The far end turns the call away with `statusCode`. */
  refuse(statusCode: number): void {
    const options = this.invite.mock.calls[0]?.[0] as
      { requestDelegate?: { onReject?: (response: unknown) => void } } | undefined;
    options?.requestDelegate?.onReject?.({ message: { statusCode } });
    this.moveTo(SessionState.Terminated);
  }
}

/** A call to us, as the library's Invitation; answered, it gets media. */
export class WorldInvitation extends FakeInvitation {
  readonly far: FarEnd;
  /** The session an INVITE with Replaces names; the library sends it a BYE once this is answered. */
  _replacee: FakeSession | undefined;
  /** It came to replace one of our calls (the library may be told to forget which). */
  readonly replacing: boolean;
  constructor(number: string, replacee?: FakeSession & { dialog?: { callId: string } }) {
    super(number);
    this.far = farEndParts(this, number);
    const uri = UserAgent.makeURI(`sip:${number}@${OWN_DOMAIN}`)!;
    Object.assign(this, { remoteIdentity: { uri, displayName: '' } });
    this._replacee = replacee;
    this.replacing = Boolean(replacee);
    if (replacee?.dialog) {
      this.headers.replaces = `${replacee.dialog.callId};to-tag=near;from-tag=far`;
    }
    this.accept = vi.fn(async () => {
      giveMedia(this, number, WorldInviter.device);
      this.far.answered = true;
      this.moveTo(SessionState.Establishing);
      this.moveTo(SessionState.Established);
      if (this._replacee) await this._replacee.bye();
    });
  }
  get replacee(): FakeSession | undefined {
    return this._replacee;
  }
  override moveTo(state: SessionState): void {
    super.moveTo(state);
    if (state === SessionState.Terminated) releaseMedia(this);
  }
}

export type WorldSession = WorldInviter | WorldInvitation;

/** A far end's REFER as the library hands it to the session's delegate. */
export interface WorldReferral {
  referTo: { uri: URI };
  referredBy: URI;
  accept: Mock<() => Promise<void>>;
  reject: Mock<(options?: { statusCode?: number }) => Promise<void>>;
  makeInviter: Mock<() => WorldInviter>;
}

const live = (session: WorldSession) =>
  session.state !== SessionState.Terminated && session.state !== SessionState.Terminating;

/** The sender's track of a session's microphone, once it has media. */
export function sentTrack(session: WorldSession): FakeTrack | undefined {
  return session.sessionDescriptionHandler?.peerConnection?.audioSender.track as
    FakeTrack | undefined;
}

/**
 * The page and the far ends of one run: every session, every Web Audio context, the audio elements
 * playing, the desktop window's raises and the microphones opened.
 */
export class CallWorld {
  readonly incoming: WorldInvitation[] = [];
  readonly remoteAudio = document.createElement('audio');
  readonly playing = new Set<HTMLMediaElement>();
  /** Counts of what started, for the cues of one step. */
  ringtoneStarts = 0;
  raises = 0;
  readonly openedMicrophones: FakeTrack[] = [];
  /** Numbers whose call we passed on, by a transfer whose outcome was a success. */
  readonly passedOn = new Set<string>();
  /** REFERs from far ends to targets outside our domain. */
  readonly foreignReferrals: WorldReferral[] = [];
  /** Our calls still ringing out that another phone picked up (an INVITE with Replaces). */
  readonly pickedUp = new Set<string>();
  /** Callers who came while Do Not Disturb was on. */
  readonly callersDuringDnd = new Set<string>();
  private lastNumber = 3000;
  private spies: { mockRestore: () => void }[] = [];

  readonly media = {
    enumerateDevices: async () => [
      { kind: 'audioinput', deviceId: 'mic-a', label: 'Desk microphone', groupId: 'a' },
      { kind: 'audioinput', deviceId: 'mic-b', label: 'USB headset', groupId: 'b' },
      { kind: 'audiooutput', deviceId: 'speaker-a', label: 'Speakers', groupId: 'a' },
    ],
    getUserMedia: async (constraints: { audio?: { deviceId?: { ideal?: string } } }) => {
      const track = new FakeTrack('microphone', constraints.audio?.deviceId?.ideal ?? 'default');
      this.openedMicrophones.push(track);
      return new FakeMediaStream([track]);
    },
    addEventListener: () => undefined,
    removeEventListener: () => undefined,
  };

  /** Puts the page doubles in place, until `uninstall`. */
  install(): void {
    FakeInviter.made = [];
    FakeAudioContext.made = [];
    WorldInviter.device = 'default';
    vi.stubGlobal('MediaStream', FakeMediaStream);
    vi.stubGlobal('AudioContext', FakeAudioContext);
    Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: this.media });
    const { playing } = this;
    const ringtoneStarted = () => void (this.ringtoneStarts += 1);
    const media = HTMLMediaElement.prototype;
    this.spies = [
      vi.spyOn(media, 'play').mockImplementation(async function (this: HTMLMediaElement) {
        if (this.getAttribute('src')?.includes('ringtone')) ringtoneStarted();
        playing.add(this);
      }),
      vi.spyOn(media, 'pause').mockImplementation(function (this: HTMLMediaElement) {
        playing.delete(this);
      }),
      vi.spyOn(media, 'load').mockImplementation(() => undefined),
    ];
    const shown = async () => void (this.raises += 1);
    const raise = { show: shown, unminimize: async () => undefined };
    const focus = { setFocus: async () => undefined, setAlwaysOnTop: async () => undefined };
    vi.stubGlobal('__TALVERA_HOST__', {
      kind: 'desktop',
      core: { invoke: async () => undefined },
      window: { getCurrent: () => ({ label: 'main', ...raise, ...focus }) },
    });
  }

  /** Takes the page doubles away again. */
  uninstall(): void {
    vi.unstubAllGlobals();
    for (const spy of this.spies) spy.mockRestore();
    Reflect.deleteProperty(navigator, 'mediaDevices');
  }

  get outgoing(): WorldInviter[] {
    return FakeInviter.made as WorldInviter[];
  }

  get sessions(): WorldSession[] {
    return [...this.outgoing, ...this.incoming];
  }

  get liveSessions(): WorldSession[] {
    return this.sessions.filter(live);
  }

  freshNumber(): string {
    return String(++this.lastNumber);
  }

  /**
   * Whether the call with `number` was passed on: by our transfer with a good outcome, or by the far
   * end's REFER whose target answered us.
   */
  wasPassedOn(number: string): boolean {
    return (
      this.passedOn.has(number) ||
      this.outgoing.some((session) => session.referredBy === number && session.far.answered)
    );
  }

  /** A new INVITE from a fresh caller, or one that replaces `replacee`. */
  call(replacee?: WorldSession): WorldInvitation {
    const invitation = new WorldInvitation(this.freshNumber(), replacee);
    this.incoming.push(invitation);
    return invitation;
  }

  /** The REFER a far end sends on `session`, asking us to call a fresh number at `domain`. */
  referral(session: WorldSession, domain: string): WorldReferral {
    const number = this.freshNumber();
    const target = UserAgent.makeURI(`sip:${number}@${domain}`)!;
    const referral: WorldReferral = {
      referTo: { uri: target },
      referredBy: session.remoteIdentity.uri as URI,
      accept: vi.fn(async () => undefined),
      reject: vi.fn(async (_options?: { statusCode?: number }) => undefined),
      makeInviter: vi.fn(() =>
        Object.assign(new WorldInviter({}, target, {}), { referredBy: session.far.number }),
      ),
    };
    if (domain !== OWN_DOMAIN) this.foreignReferrals.push(referral);
    return referral;
  }

  /**
   * Answers the re-INVITEs sent since the last look, unless the far end is slow. One sent while
   * these are answered (a resume once a hold was taken) waits for the next look.
   */
  answerReInvites(): boolean {
    let answered = false;
    const answers: (() => void)[] = [];
    for (const session of this.liveSessions) {
      const sent = session.invite.mock.calls.slice(session.far.reInvitesSeen);
      session.far.reInvitesSeen = session.invite.mock.calls.length;
      const isFirstInvite = (index: number) => session instanceof WorldInviter && index === 0;
      sent.forEach((call, index) => {
        if (isFirstInvite(session.far.reInvitesSeen - sent.length + index)) return;
        const options = call[0] as ReInviteOptions | undefined;
        session.far.reInvites.push({
          delegate: options?.requestDelegate ?? {},
          resumes: options?.sessionDescriptionHandlerOptions?.hold === false,
        });
      });
      if (session.far.slow) continue;
      for (const { delegate, resumes } of session.far.reInvites.splice(0)) {
        answers.push(() => {
          delegate.onAccept?.();
          if (resumes) sendAgain(session);
        });
        answered = true;
      }
    }
    for (const answer of answers) answer();
    return answered;
  }

  /** Whether our microphone reaches `session`: sent as it is, or through a mix. */
  microphoneReaches(session: WorldSession): boolean {
    return this.microphonesSentTo(session).some((track) => track.enabled);
  }

  /** The live microphone tracks sent to `session`, directly or mixed in. */
  microphonesSentTo(session: WorldSession): FakeTrack[] {
    return this.tracksSentTo(session).filter((track) => track.role === 'microphone');
  }

  /** The far ends' voices sent to `session` through a mix. */
  voicesSentTo(session: WorldSession): string[] {
    return this.tracksSentTo(session)
      .filter((track) => track.role === 'far end')
      .map((track) => track.owner);
  }

  private tracksSentTo(session: WorldSession): FakeTrack[] {
    const track = sentTrack(session);
    if (!live(session) || !track || !isLive(track)) return [];
    if (track.role !== 'mix') return [track];
    return FakeAudioContext.made.flatMap((context) => context.feeding(track));
  }

  /** The numbers whose voice plays on an unmuted audio element. */
  heard(): Set<string> {
    const numbers = new Set<string>();
    for (const element of this.playing) {
      const stream = element.srcObject as unknown as FakeMediaStream | null;
      if (element.muted || !(stream instanceof FakeMediaStream)) continue;
      for (const track of stream.tracks as FakeTrack[]) {
        if (track.role === 'far end' && isLive(track)) numbers.add(track.owner);
      }
    }
    return numbers;
  }

  ringtonePlaying(): boolean {
    return [...this.playing].some((element) => element.getAttribute('src')?.includes('ringtone'));
  }

  waitingTonePlaying(): boolean {
    return [...this.playing].some((element) => element.src.startsWith('data:audio/wav'));
  }

  /** Contexts that sound the busy tone (480 + 620 Hz). */
  busyTones(): FakeAudioContext[] {
    return FakeAudioContext.made.filter((context) => context.plays(620));
  }

  /** Contexts that sound the ringback (440 + 480 Hz). */
  ringbacks(): FakeAudioContext[] {
    return FakeAudioContext.made.filter((context) => context.plays(440) && !context.plays(620));
  }

  /** Microphone tracks still live: opened by the page or carried by a session. */
  liveMicrophones(): FakeTrack[] {
    const carried = this.sessions.flatMap((session) => {
      const local = session.sessionDescriptionHandler?.localMediaStream as unknown as
        FakeMediaStream | undefined;
      return [sentTrack(session), ...((local?.tracks ?? []) as FakeTrack[])];
    });
    return [...new Set([...carried, ...this.openedMicrophones])].filter(
      (track): track is FakeTrack => track?.role === 'microphone' && isLive(track),
    );
  }
}
