import { SessionState, type Invitation, type Session, type Web } from 'sip.js';
import type { Call } from './call';
import { audioSenderOf, setMicrophone } from './callControls';
import { sessionMicrophone, type CallMicrophone } from './callDevices';
import type { CallDeps, CallFeature, CallRegistry } from './callRegistry';
import { asksForEarlyDialog } from './pickup';
import {
  ConferenceMix,
  pageAudioContextClass,
  type AudioContextClass,
  type MixLeg,
} from './conference';
import { farEndStream, playBeside } from './remoteAudio';
import { endSession } from './sessionEnd';
import { holdRefusedNotice, signalHold } from './signalledHold';

// Merge: the current call and one put aside become a three-way call mixed on our side. The call
// aside is resumed and stays listed in `otherCalls`, as "Active" and not held, while the current
// call's fields describe the other party. Hanging up ends both; when one party hangs up, the other
// goes on as an ordinary call. Hold is refused while merged: the two parties would go on hearing
// each other while we are away, which a hold does not promise (mute steps us out instead).

export const MERGE_FAILED_ALERT = 'The calls could not be merged; both go on as they were.';
export const MERGED_STAYS_NOTICE =
  'A three-way call cannot be put aside. Hang up to end it, or wait until one party leaves.';

export interface ConferenceDeps {
  /** The Web Audio context class the mix is made with; none: calls cannot be merged. */
  audioContextClass?: () => AudioContextClass | undefined;
  /** Plays the second far end beside the remote-audio element; returns what stops it. */
  playBeside?: (main: HTMLAudioElement | null, stream: MediaStream) => () => void;
}

interface Conference {
  /** The merged call beside the current one. */
  call: Call;
  mix: ConferenceMix;
  stopPlaying: () => void;
}

export class ConferenceLine implements CallFeature {
  private conference: Conference | undefined;

  constructor(
    private readonly calls: CallRegistry,
    private readonly conferenceDeps: ConferenceDeps = {},
  ) {}

  private get deps(): CallDeps {
    return this.calls.deps;
  }

  /** Whether the current call is merged with another. */
  get merged(): boolean {
    return this.conference !== undefined;
  }

  /** Merges the answered current call with the call `id` put aside. */
  mergeCalls = (id: string): void => {
    const call = this.calls.asideCall(id);
    const Context = (this.conferenceDeps.audioContextClass ?? pageAudioContextClass)();
    if (!call || this.conference || this.deps.store.state.callState !== 'Active' || !Context) {
      console.warn('SIP Context: Only an active call and one held aside can be merged.');
      return;
    }
    this.calls.bringBack(call, () => this.join(call, Context));
  };

  /** Hanging up a merge ends both calls. */
  hangingUp(): void {
    const merged = this.conference?.call;
    this.split(undefined);
    if (merged?.session) endSession(merged.session);
  }

  /** Mute acts on our microphone in the mix while merged. */
  setMicrophoneOf = (session: Session | undefined, on: boolean): void => {
    if (this.conference && session === this.calls.current?.session)
      this.conference.mix.setMicrophone(on);
    else setMicrophone(session, on);
  };

  /** Each call's own microphone, for a device change: in a merge, the one behind the mix. */
  microphones = (): CallMicrophone[] =>
    [this.calls.current, ...this.calls.asideCalls()].flatMap((call) => {
      const session = call?.session;
      const mix = this.conference?.mix;
      const sender = audioSenderOf(session);
      const own = sender && mix?.ownTrackOf(sender);
      const handler = session?.sessionDescriptionHandler as
        Web.SessionDescriptionHandler | undefined;
      if (!mix || !sender || !own || !handler) return sessionMicrophone(session) ?? [];
      return [
        { handler, track: own, replace: async (track) => mix.replaceOwnTrack(sender, track) },
      ];
    });

  /** A merged call cannot go aside (Add Call, Swap): its parties would be left hearing each other. */
  refusesAside(): boolean {
    if (!this.conference) return false;
    this.deps.store.update({ alertMessage: MERGED_STAYS_NOTICE });
    return true;
  }

  dispose(): void {
    this.split(undefined);
  }

  /**
   * The current party of a merge passes its call on: the mix is taken down, the other party waits
   * aside on hold again, and the passed call keeps its own (silent) track should it come back.
   */
  leavingForTransfer(call: Call): void {
    const other = this.conference?.call;
    if (!other) return;
    this.split(undefined, other, call);
    this.holdAgain(other);
  }

  /**
   * An INVITE with Replaces that names a party of the merge: the mix is taken down first and the
   * merged call waits aside on hold again, so the new call takes a plain call's place.
   */
  receive(invitation: Invitation): boolean {
    const other = this.conference?.call;
    const named = invitation.replacee;
    const namesParty = named === other?.session || named === this.calls.current?.session;
    if (other && named && namesParty && !asksForEarlyDialog(invitation)) {
      this.split(this.calls.current, other);
      this.holdAgain(other);
    }
    return false;
  }

  /** The merged call ended: the current one goes on alone. */
  asideChanged(call: Call, state: SessionState): void {
    if (state === SessionState.Terminated && this.conference?.call === call) {
      this.split(this.calls.current);
    }
  }

  /** The current party of a merge hung up (or was lost): the merged call becomes the call. */
  takesEnd(call: Call): boolean {
    const other = this.conference?.call;
    if (!other) return false;
    const muted = this.deps.store.state.isMuted;
    call.stopMediaWatch();
    call.stopAnswerLimit();
    this.split(other);
    this.calls.makeCurrent(other, 'partyLeft', call);
    if (muted) this.deps.store.update({ isMuted: true });
    return true;
  }

  /** The call aside took the resume: both far ends are sent the mix and heard. */
  private join(call: Call, Context: AudioContextClass): void {
    const { store } = this.deps;
    const current = this.calls.current;
    const legs = [legOf(current?.session), legOf(call.session)];
    const [first, second] = legs;
    const microphone = first?.sender.track;
    const stillWanted = this.calls.isAside(call) && store.state.callState === 'Active';
    if (!stillWanted || !first || !second || !microphone || this.conference) {
      console.warn('SIP Context: The calls can no longer be merged.');
      this.holdAgain(call);
      return;
    }
    microphone.enabled = true;
    const mix = new ConferenceMix(Context, microphone, [first, second]);
    mix.setMicrophone(!store.state.isMuted);
    const play = this.conferenceDeps.playBeside ?? playBeside;
    this.conference = { call, mix, stopPlaying: play(this.deps.remoteAudio(), second.remote) };
    this.calls.place(call, 'join');
    mix.start().catch((error: unknown) => {
      console.error('SIP Context: The mix could not be sent:', error);
      if (this.conference?.mix !== mix) return;
      this.split(current, call);
      this.holdAgain(call);
      store.update({ alertMessage: MERGE_FAILED_ALERT });
    });
  }

  /**
   * Takes the mix down. Each of `going` (calls that go on) gets its own microphone back: `talking`
   * as mute says, any other off, as a call aside has it.
   */
  private split(talking: Call | undefined, ...aside: Call[]): void {
    const conference = this.conference;
    if (!conference) return;
    this.conference = undefined;
    conference.stopPlaying();
    const microphoneOn = !this.deps.store.state.isMuted;
    const restore = [talking, ...aside].flatMap((call) => {
      const sender = legOf(call?.session)?.sender;
      return sender ? [{ sender, on: call === talking && microphoneOn }] : [];
    });
    conference.mix
      .close(restore)
      .catch((error: unknown) => console.error('SIP Context: The mix could not be closed:', error));
  }

  /** A call resumed for a merge that could not happen waits aside on hold again. */
  private holdAgain(call: Call): void {
    const { store } = this.deps;
    setMicrophone(call.session, false);
    if (call.place === 'merged') this.calls.place(call, 'putAside');
    signalHold(call, true, {
      isCurrent: () => this.calls.isAside(call),
      later: this.calls.later,
      onTaken: () => undefined,
      onDialogGone: () => {
        if (call.session) endSession(call.session);
      },
      onRefused: () => store.update({ alertMessage: holdRefusedNotice(true) }),
    });
  }
}

/** The audio sender of a session and the far end's audio, once it has both. */
function legOf(session: Session | undefined): MixLeg | undefined {
  const sender = audioSenderOf(session);
  const remote = farEndStream(session);
  return sender && remote ? { sender, remote } : undefined;
}
