import {
  Invitation,
  Inviter,
  SessionState,
  UserAgent,
  type Session,
  type SessionDescriptionHandler,
  type Web,
} from 'sip.js';
import { createAudioCues, followCallCues } from './audioCues';
import { createCallControls, peerConnectionOf } from './callControls';
import { endReasonForStatus, offerHoldsUs, watchMedia } from './callHealth';
import { hostBridge, type HostWindow } from './host';
import { withNewCall } from './history';
import { findContactByNumber, normalizeNumber } from './numbers';
import { CLEARED_CALL_FIELDS, type PhoneStore } from './store';
import type { CallEndReason, CallState, CallType, HistoryEntry, SipApi } from './types';

// Call control: one call at a time, held in `currentSession`. Every call gets a generation number;
// events and timers of a call that has been replaced by a newer one are ignored, so a late BYE answer
// or a pending "Idle" can never touch the call that followed it.
//
// A call also ends by itself when it can no longer be carried: its media died, its connection to the
// PBX dropped before it was answered, or no final answer came within the bound. Such an end is
// treated as the far end hanging up, and the reason is published beside the call state.

export const NOT_CONNECTED_ALERT =
  'SIP VoIP Connection Required: Please connect your extension before placing calls.';
export const ENDED_SHOWN_MS = 1200;
export const MOCK_ANSWER_MS = 2000;
const CALL_TIMER_MS = 1000;
const ON_TOP_PULSE_MS = 1500;
/** How long media may stay disconnected (a network roam) before the call is given up. */
export const MEDIA_GRACE_MS = 5000;
/** How long an outgoing call may go without a final answer: longer than phones ring (60 s). */
export const ANSWER_LIMIT_MS = 90_000;
/** Answers to a re-INVITE after which the dialog no longer exists (RFC 5057). */
const DIALOG_GONE = new Set([404, 408, 410, 416, 480, 481, 482, 483, 484, 485, 502, 604]);

/**
 * Audio only, and no waiting for more candidates than the local ones found within 150 ms. Echo
 * cancellation and noise suppression stay on, as a loudspeaker needs them; automatic gain control
 * is off: it costs about a fifth of the microphone's processing time and a headset or a desk
 * microphone is set to a level once.
 */
const AUDIO_ONLY = {
  sessionDescriptionHandlerOptions: {
    constraints: {
      audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: false },
      video: false,
    },
    iceGatheringTimeout: 150,
  } as Web.SessionDescriptionHandlerOptions,
};

const SIMULATED_CALLER = { number: '101', name: 'TalveraPBX Support (Simulated)' };

/** What the call modules get from the engine. */
export interface CallDependencies {
  store: PhoneStore;
  /** The running SIP user agent, none before the first real registration. */
  userAgent: () => UserAgent | undefined;
  /** Registration and calls are simulated; decided anew at every registerSip. */
  mockMode: () => boolean;
  /** The hidden element that plays the far end's audio (id "remoteAudio"). */
  remoteAudio: () => HTMLAudioElement | null;
}

export interface CallDeps extends CallDependencies {
  /** Sends the far end's audio back to the default output when a call is over. */
  routeAudioOutput: (speaker: boolean) => Promise<void>;
  /** Sees each session's media handler, whose microphone tracks may come later. */
  followLocalTracks?: (handler: Web.SessionDescriptionHandler) => void;
}

type Direction = 'incoming' | 'outgoing';

export class CallControl {
  private session: Session | undefined;
  private isAnswering = false;
  private callDirection: Direction = 'outgoing';
  private historyRecorded = false;
  private generation = 0;
  private outgoingSent: Promise<boolean> = Promise.resolve(false);
  private idleTimer: ReturnType<typeof setTimeout> | undefined;
  private callTimer: ReturnType<typeof setInterval> | undefined;
  private stopMediaWatch: () => void = () => undefined;
  /** Clears the bound on the outgoing call's wait for an answer, whose timer holds the session. */
  private cancelAnswerLimit: () => void = () => undefined;
  private readonly pendingTimers = new Set<ReturnType<typeof setTimeout>>();
  private readonly unsubscribe: () => void;

  constructor(private readonly deps: CallDeps) {
    this.unsubscribe = deps.store.subscribe((state, previous) => {
      if (state.callState !== previous.callState) this.followCallState(state.callState);
    });
  }

  get currentSession(): Session | undefined {
    return this.session;
  }

  /** Whether the outgoing call's INVITE left, once it has or cannot any more. */
  whenOutgoingSent = (): Promise<boolean> => this.outgoingSent;

  dispose(): void {
    this.unsubscribe();
    this.stopMediaWatch();
    this.stopCallTimer();
    this.cancelIdle();
    for (const timer of this.pendingTimers) clearTimeout(timer);
    this.pendingTimers.clear();
  }

  makeCall = (number: string): void => {
    if (!number) return;
    const { store } = this.deps;
    if (store.state.registrationState !== 'Registered') {
      store.update({ alertMessage: NOT_CONNECTED_ALERT });
      return;
    }
    const generation = this.beginCall('outgoing');
    const dialled = number.replace(/[^0-9*#+]/g, '');
    const calling = {
      callerNumber: dialled,
      callerName: this.contactName(dialled) || 'Unknown Contact',
      callState: 'Calling' as const,
    };

    if (this.deps.mockMode()) {
      this.outgoingSent = Promise.resolve(true);
      store.update(calling);
      this.later(MOCK_ANSWER_MS, () => {
        if (this.isCurrent(generation) && store.state.callState === 'Calling') {
          store.update({ callState: 'Active' });
        }
      });
      return;
    }
    const userAgent = this.deps.userAgent();
    if (!userAgent) {
      store.update(calling);
      console.error('SIP UserAgent is not running.');
      this.endCall(generation);
      return;
    }
    try {
      // "#" is not allowed as-is in the user part of a SIP address; service codes need it escaped.
      const user = dialled.replaceAll('#', '%23');
      const target = UserAgent.makeURI(`sip:${user}@${store.state.sipConfig.domain}`);
      if (!target) throw new Error('Invalid target URI');
      const inviter = new Inviter(userAgent, target, AUDIO_ONLY);
      this.session = inviter;
      inviter.stateChange.addListener((state) => {
        console.log('Call state change:', state);
        if (!this.isCurrent(generation)) return;
        if (state === SessionState.Establishing) store.update({ callState: 'Calling' });
        if (state === SessionState.Established) {
          store.update({ callState: 'Active' });
          this.watchCall(inviter, generation);
        }
        if (state === SessionState.Terminating || state === SessionState.Terminated) {
          this.recordCallHistory();
          this.endCall(generation);
        }
      });
      this.setupAudioStream(inviter);
      // Any answer beyond 100 Trying means the call reached a phone, which tells a callee's 480
      // (declined) from the network's (nobody there).
      let reached = false;
      // invite() opens the peer connection and asks for the microphone at once; "Calling" is
      // published after that, so the ringback and the screens that follow it do not delay the call.
      const invited = inviter.invite({
        requestDelegate: {
          onProgress: ({ message }) => {
            reached ||= (message.statusCode ?? 0) > 100;
          },
          onReject: ({ message }) => {
            const reason = endReasonForStatus(message.statusCode ?? 0, reached);
            if (reason && this.isCurrent(generation)) store.update({ callEndReason: reason });
          },
        },
      });
      this.outgoingSent = invited.then(
        () => true,
        () => false,
      );
      store.update(calling);
      this.cancelAnswerLimit = this.later(ANSWER_LIMIT_MS, () => {
        if (this.isCurrent(generation) && store.state.callState === 'Calling') {
          this.endForFault(generation, 'unavailable');
        }
      });
      invited.catch((error: unknown) => {
        console.error('SIP Context: inviter.invite() failed asynchronously:', error);
        if (!this.isCurrent(generation)) return;
        this.recordCallHistory();
        this.endCall(generation);
      });
    } catch (error) {
      store.update(calling);
      console.error('SIP JS call error:', error);
      this.endCall(generation);
    }
  };

  /** The user agent's `onInvite` delegate. A call already in progress turns the new one away as busy. */
  onInvite = (invitation: Invitation): void => {
    console.log('Incoming call received');
    const number = invitation.remoteIdentity.uri.user || 'Unknown';
    const name = this.contactName(number) || 'Incoming Caller';
    if (this.callInProgress()) {
      this.rejectAsBusy(invitation, number, name);
      return;
    }
    const generation = this.beginCall('incoming');
    this.session = invitation;
    this.deps.store.update({ callerNumber: number, callerName: name, callState: 'Incoming' });
    invitation.stateChange.addListener((state) => {
      if (!this.isCurrent(generation)) return;
      if (state === SessionState.Established) this.watchCall(invitation, generation);
      if (state !== SessionState.Terminated) return;
      this.recordCallHistory();
      this.endCall(generation);
    });
    this.setupAudioStream(invitation);
  };

  answerCall = (): void => {
    const { store } = this.deps;
    if (this.deps.mockMode()) {
      if (store.state.callState === 'Incoming') store.update({ callState: 'Active' });
      return;
    }
    const invitation = this.session;
    if (!(invitation instanceof Invitation)) return;
    if (this.isAnswering) {
      console.log('SIP Context: Already answering this invitation.');
      return;
    }
    // A caller who gave up a moment ago leaves "Ended" showing: nothing is left to answer.
    if (store.state.callState !== 'Incoming') return;
    const generation = this.generation;
    this.isAnswering = true;
    store.update({ callState: 'Active' });
    attempt(() => invitation.accept(AUDIO_ONLY))
      .then(() => console.log('SIP Context: Invitation accepted successfully.'))
      .catch((error: unknown) => {
        console.error('Failed to answer incoming invitation:', error);
        this.endCall(generation);
      })
      .finally(() => {
        if (this.isCurrent(generation)) this.isAnswering = false;
      });
  };

  hangupCall = (): void => {
    this.stopMediaWatch();
    this.recordCallHistory();
    this.deps.store.update({ callState: 'Ended' });
    const session = this.session;
    this.session = undefined;
    if (session) endSession(session);
    this.scheduleIdle(this.generation);
  };

  /**
   * The connection to the PBX dropped. A call still ringing cannot be completed or called off
   * through it any more (its answer or CANCEL would travel the lost connection), so it ends; an
   * answered call goes on while its media flow and is refreshed once the phone is back.
   */
  onConnectionLost = (): void => {
    const state = this.deps.store.state.callState;
    if (!this.session || (state !== 'Calling' && state !== 'Incoming')) return;
    this.endForFault(this.generation, 'connection lost');
  };

  /**
   * The phone is registered again on a new connection. The answered call is refreshed with a
   * re-INVITE, so the far end learns the new contact (and ICE restarts where the media broke).
   */
  onReconnected = (): void => {
    const session = this.session;
    if (!session || session.state !== SessionState.Established || !this.callInProgress()) return;
    this.refreshCall(session, this.generation, true);
  };

  simulateIncomingCall = (): void => {
    console.log('SIP Context: Simulating incoming call for testing');
    this.beginCall('incoming');
    this.session = undefined;
    this.deps.store.update({
      callerNumber: SIMULATED_CALLER.number,
      callerName: SIMULATED_CALLER.name,
      callState: 'Incoming',
    });
  };

  /** Writes the current call's one history entry; the first of the paths that end a call wins. */
  recordCallHistory(): void {
    const state = this.deps.store.state;
    if (!state.callerNumber || this.historyRecorded) return;
    this.historyRecorded = true;
    const answered = state.callDuration > 0;
    const type: CallType =
      this.callDirection === 'outgoing' ? 'outgoing' : answered ? 'incoming' : 'missed';
    this.addHistoryEntry({
      number: state.callerNumber,
      name: this.contactName(state.callerNumber) || state.callerName || 'Unknown',
      type,
      duration: state.callDuration,
      notes: state.callNotes.trim(),
    });
  }

  /** Plays the far end's audio through the remote-audio element whenever the session's media appear. */
  setupAudioStream(session: Session): void {
    const play = (stream: MediaStream) => {
      const audio = this.deps.remoteAudio();
      if (!audio) return;
      // Every attach offers a new stream of the same receiver tracks; swapping in an equal stream
      // would only restart the element's media pipeline.
      if (audio.srcObject !== stream && !sameTracks(audio.srcObject, stream)) {
        audio.srcObject = stream;
        console.log('setupAudioStream: Assigned remote stream directly to audio element');
      }
      audio
        .play()
        .then(() =>
          console.log('setupAudioStream: Remote audio stream started playing successfully'),
        )
        .catch((error: unknown) =>
          console.error('setupAudioStream: Failed to play WebRTC audio element:', error),
        );
    };

    const attach = (handler: SessionDescriptionHandler | undefined) => {
      try {
        const webHandler = handler as Web.SessionDescriptionHandler | undefined;
        const peer = webHandler?.peerConnection;
        if (!webHandler || !peer || peer.signalingState === 'closed') return;
        this.deps.followLocalTracks?.(webHandler);
        console.log('setupAudioStream: Attaching ontrack to peer connection');
        // Through the handler's delegate, which its own ontrack calls: SIP.js keeps its remote stream.
        webHandler.peerConnectionDelegate = {
          ...webHandler.peerConnectionDelegate,
          ontrack: (event: RTCTrackEvent) => {
            // The track's kind and id, not the track: a logged object stays alive in the console.
            console.log(
              `setupAudioStream: ontrack event received, track: ${event.track.kind} ${event.track.id}`,
            );
            const stream = event.streams[0] ?? new MediaStream([event.track]);
            // Tracks arrive while the answer is being applied; the element is set up right after,
            // so the call is confirmed first. No audio is lost: media flows only once ICE and DTLS
            // have connected, which takes longer than this one turn of the event loop.
            this.later(0, () => play(stream));
          },
        };
        const tracks = peer
          .getReceivers()
          .map((receiver) => receiver.track)
          .filter((track): track is MediaStreamTrack => Boolean(track));
        if (tracks.length) {
          console.log('setupAudioStream: Active receivers already exist on attach, playing...');
          play(new MediaStream(tracks));
        }
      } catch (error) {
        console.error('setupAudioStream: Error in attachOntrack:', error);
      }
    };

    attach(session.sessionDescriptionHandler);
    session.delegate = {
      ...session.delegate,
      onSessionDescriptionHandler: (handler) => {
        console.log('setupAudioStream: SDH created via delegate event');
        attach(handler);
      },
    };
    session.stateChange.addListener((state) => {
      console.log('setupAudioStream: state changed to', state);
      if (state !== SessionState.Terminating && state !== SessionState.Terminated) {
        attach(session.sessionDescriptionHandler);
      }
    });
  }

  /** Raises the desktop window for a ringing call: up, visible, on top for 1.5 s, focused. */
  async bringWindowToFront(): Promise<void> {
    const bridge = hostBridge();
    if (!bridge) return;
    console.log('SIP Context: Incoming call, bringing the window to the front');
    let win: HostWindow;
    try {
      win = bridge.window.getCurrent();
    } catch (error) {
      console.warn('SIP Context: Host window not available, the window stays where it is:', error);
      return;
    }
    try {
      await win.unminimize();
      console.log('SIP Context: Window unminimized');
      await win.show();
      console.log('SIP Context: Window shown');
      await win.setAlwaysOnTop(true);
      console.log('SIP Context: Window set always on top');
      await win.setFocus();
      console.log('SIP Context: Window focused');
      this.later(ON_TOP_PULSE_MS, () => {
        win
          .setAlwaysOnTop(false)
          .then(() => console.log('SIP Context: Window always-on-top restored to false'))
          .catch((error: unknown) =>
            console.error('SIP Context: Failed to restore setAlwaysOnTop(false):', error),
          );
      });
    } catch (error) {
      console.error('SIP Context: Failed to bring the window to the front:', error);
      try {
        await win.show();
        await win.setFocus();
      } catch (fallbackError) {
        console.error('SIP Context: Fallback popup failed:', fallbackError);
      }
    }
  }

  private beginCall(direction: Direction): number {
    this.cancelIdle();
    this.clearAnswerLimit();
    this.stopMediaWatch();
    this.deps.store.update({ callEndReason: null, isHeldByFarEnd: false });
    this.generation += 1;
    this.isAnswering = false;
    this.callDirection = direction;
    this.historyRecorded = false;
    this.outgoingSent = Promise.resolve(false);
    return this.generation;
  }

  private isCurrent(generation: number): boolean {
    return generation === this.generation;
  }

  private callInProgress(): boolean {
    const state = this.deps.store.state.callState;
    return state !== 'Idle' && state !== 'Ended';
  }

  /** "Ended" now, "Idle" 1200 ms after the first end of this call. */
  private endCall(generation: number): void {
    if (!this.isCurrent(generation)) return;
    this.stopMediaWatch();
    this.deps.store.update({ callState: 'Ended' });
    this.scheduleIdle(generation);
  }

  /**
   * Ends the call as if the far end had hung up: one history entry, "Ended" with the reason, and a
   * best-effort BYE (or CANCEL, or decline) that also lets the media go.
   */
  private endForFault(generation: number, reason: CallEndReason | null): void {
    if (!this.isCurrent(generation) || !this.callInProgress()) return;
    console.warn(`SIP Context: The call is over: ${reason ?? 'the far end closed its media'}`);
    const session = this.session;
    this.deps.store.update({ callEndReason: reason });
    this.recordCallHistory();
    this.endCall(generation);
    if (session) releaseSession(session);
  }

  /** Ends the call when its media die, and follows the far end holding and resuming it. */
  private watchCall(session: Session, generation: number): void {
    const peer = peerConnectionOf(session);
    if (!peer) return;
    this.stopMediaWatch();
    this.stopMediaWatch = watchMedia(
      peer,
      {
        onLost: () => this.endForFault(generation, 'connection lost'),
        onClosedByFarEnd: () => this.endForFault(generation, null),
      },
      MEDIA_GRACE_MS,
    );
    session.delegate = {
      ...session.delegate,
      onInvite: (request, _response, statusCode) => {
        if (!this.isCurrent(generation) || statusCode !== 200 || !request.body) return;
        this.deps.store.update({ isHeldByFarEnd: offerHoldsUs(request.body) });
      },
    };
  }

  /**
   * Sends the re-INVITE that refreshes an answered call. When both ends refresh at once their
   * re-INVITEs cross and are refused (491, or 488/500 while the other offer is open); a refused
   * refresh takes its offer back at once and is tried once more, unless the dialog is gone.
   */
  private refreshCall(session: Session, generation: number, retryOnRefusal: boolean): void {
    const state = peerConnectionOf(session)?.connectionState;
    const iceRestart = state === 'disconnected' || state === 'failed';
    console.log(
      `SIP Context: Refreshing the call on the new connection (ICE restart: ${iceRestart})`,
    );
    const refused = () => {
      rollBackRefusedOffer(session).catch((error: unknown) =>
        console.error('SIP Context: Failed to take back the refused offer:', error),
      );
      if (!retryOnRefusal || !this.isCurrent(generation)) return;
      // The caller waits 2.1-4 s and the callee 0-2 s (RFC 3261 14.1), so the retries cannot cross.
      const wait = (session instanceof Inviter ? 2100 : 0) + Math.random() * 1900;
      this.later(wait, () => {
        if (this.isCurrent(generation) && session.state === SessionState.Established) {
          this.refreshCall(session, generation, false);
        }
      });
    };
    attempt(() =>
      session.invite({
        sessionDescriptionHandlerOptions: {
          ...AUDIO_ONLY.sessionDescriptionHandlerOptions,
          offerOptions: { iceRestart },
        } as Web.SessionDescriptionHandlerOptions,
        requestDelegate: {
          onAccept: () => console.log('SIP Context: Call refreshed.'),
          onReject: ({ message }) => {
            const status = message.statusCode ?? 0;
            console.warn(`SIP Context: Call refresh answered ${status}`);
            if (DIALOG_GONE.has(status)) this.endForFault(generation, 'connection lost');
            else refused();
          },
        },
      }),
    ).catch((error: unknown) => {
      console.warn('SIP Context: Could not refresh the call now:', error);
      refused();
    });
  }

  private scheduleIdle(generation: number): void {
    if (this.idleTimer !== undefined) return;
    this.idleTimer = setTimeout(() => {
      this.idleTimer = undefined;
      if (this.isCurrent(generation)) this.deps.store.update({ callState: 'Idle' });
    }, ENDED_SHOWN_MS);
  }

  /** Also lets go of the canceller, which shares the timer's hold on the session. */
  private clearAnswerLimit(): void {
    this.cancelAnswerLimit();
    this.cancelAnswerLimit = () => undefined;
  }

  private cancelIdle(): void {
    clearTimeout(this.idleTimer);
    this.idleTimer = undefined;
  }

  /**
   * The answer bound holds only while "Calling" and the call timer runs only while "Active";
   * "Idle" clears everything the call left behind.
   */
  private followCallState(callState: CallState): void {
    if (callState !== 'Calling') this.clearAnswerLimit();
    if (callState === 'Active') this.startCallTimer();
    else this.stopCallTimer();
    if (callState !== 'Idle') return;
    this.deps.store.update(CLEARED_CALL_FIELDS);
    void this.deps.routeAudioOutput(false);
  }

  private startCallTimer(): void {
    if (this.callTimer !== undefined) return;
    this.callTimer = setInterval(() => {
      this.deps.store.update((state) => ({ callDuration: state.callDuration + 1 }));
    }, CALL_TIMER_MS);
  }

  private stopCallTimer(): void {
    clearInterval(this.callTimer);
    this.callTimer = undefined;
  }

  private rejectAsBusy(invitation: Invitation, number: string, name: string): void {
    console.log(`SIP Context: Call in progress, answering ${number} with 486 Busy Here`);
    attempt(() => invitation.reject({ statusCode: 486 })).catch((error: unknown) =>
      console.error('SIP Context: Failed to reject busy call:', error),
    );
    this.addHistoryEntry({ number, name, type: 'missed', duration: 0, notes: '' });
  }

  private addHistoryEntry(call: {
    number: string;
    name: string;
    type: CallType;
    duration: number;
    notes: string;
  }): void {
    this.deps.store.update((state) => {
      const entry: HistoryEntry = {
        id: newHistoryId(state.history, Date.now()),
        name: call.name,
        number: call.number,
        type: call.type,
        timestamp: new Date().toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' }),
      };
      if (call.duration > 0) entry.duration = call.duration;
      if (call.notes) entry.notes = call.notes;
      return { history: withNewCall(state.history, entry) };
    });
  }

  /** A number without digits (an anonymous caller) matches no contact. */
  private contactName(number: string): string {
    if (!normalizeNumber(number)) return '';
    return findContactByNumber(this.deps.store.state.contacts, number)?.name ?? '';
  }

  /** Runs `run` in `ms` unless the engine is disposed first; returns what cancels it sooner. */
  private later(ms: number, run: () => void): () => void {
    const timer = setTimeout(() => {
      this.pendingTimers.delete(timer);
      run();
    }, ms);
    this.pendingTimers.add(timer);
    return () => {
      clearTimeout(timer);
      this.pendingTimers.delete(timer);
    };
  }
}

/** Runs a library call that may fail either way, at once or later, as one promise. */
function attempt(run: () => Promise<unknown>): Promise<unknown> {
  try {
    return run();
  } catch (error) {
    return Promise.reject(error);
  }
}

function sameTracks(current: MediaProvider | null, next: MediaStream): boolean {
  if (!(current instanceof MediaStream)) return false;
  const tracks = current.getTracks();
  const nextTracks = next.getTracks();
  return tracks.length === nextTracks.length && nextTracks.every((t) => tracks.includes(t));
}

/** "h-{milliseconds}", moved on by a millisecond when two calls end within the same one. */
function newHistoryId(history: readonly HistoryEntry[], now: number): string {
  const taken = new Set(history.map((entry) => entry.id));
  let stamp = now;
  while (taken.has(`h-${stamp}`)) stamp += 1;
  return `h-${stamp}`;
}

/** Ends a session the way its kind and state allow: decline, cancel or BYE. */
function endSession(session: Session): void {
  const unanswered =
    session.state === SessionState.Initial || session.state === SessionState.Establishing;
  const over =
    session.state === SessionState.Terminating || session.state === SessionState.Terminated;
  if (over) return;
  const logFailure = (error: unknown) =>
    console.error('SIP Context: Failed to end the call:', error);
  if (session instanceof Invitation) {
    attempt(() => (unanswered ? session.reject() : session.bye())).catch(logFailure);
  } else if (session instanceof Inviter && unanswered) {
    attempt(() => session.cancel()).catch((error: unknown) =>
      disposeAfterFailedCancel(session, error),
    );
  } else {
    attempt(() => session.bye()).catch(logFailure);
  }
}

/**
 * Takes back our offer that was refused or never sent: the library does not, and a peer connection
 * left waiting for an answer can neither answer the far end's next offer nor make its own.
 */
async function rollBackRefusedOffer(session: Session): Promise<void> {
  const peer = peerConnectionOf(session);
  if (peer?.signalingState === 'have-local-offer')
    await peer.setLocalDescription({ type: 'rollback' });
}

/**
 * Ends a session that can no longer be carried. A CANCEL whose answer can never come would keep the
 * session, and with it the microphone, waiting: its media are let go at once.
 */
function releaseSession(session: Session): void {
  endSession(session);
  if (session instanceof Inviter && session.state === SessionState.Terminating) {
    session.dispose().catch((error: unknown) => console.error(error));
  }
}

function disposeAfterFailedCancel(inviter: Inviter, error: unknown): void {
  console.error('Inviter cancel failed, disposing:', error);
  inviter.dispose().catch((disposeError: unknown) => console.error(disposeError));
}

export type CallActions = Pick<
  SipApi,
  | 'makeCall'
  | 'answerCall'
  | 'hangupCall'
  | 'sendDtmf'
  | 'toggleMute'
  | 'toggleSpeaker'
  | 'toggleHold'
  | 'playLocalDtmfTone'
  | 'simulateIncomingCall'
>;

/** The call, in-call control and audio-cue part of the engine. */
export interface CallFeatures {
  actions: CallActions;
  /** Install as the user agent's `delegate.onInvite`. */
  onInvite: (invitation: Invitation) => void;
  /** The registration's connection to the PBX dropped. */
  onConnectionLost: () => void;
  /** The registration is back on a new connection. */
  onReconnected: () => void;
  /** Stops the cues, the timers and the following of the store. */
  dispose: () => void;
}

/** Calls, in-call controls and audio cues wired to one store. */
export function createCallFeatures(deps: CallDependencies): CallFeatures {
  const { store } = deps;
  const cues = createAudioCues({ ringtoneEnabled: () => store.state.incomingRingtoneEnabled });
  const controls = createCallControls({
    store,
    mockMode: deps.mockMode,
    currentSession: () => calls.currentSession,
    remoteAudio: deps.remoteAudio,
    playLocalDtmfTone: cues.playLocalDtmfTone,
  });
  const calls = new CallControl({
    ...deps,
    routeAudioOutput: controls.routeAudioOutput,
    followLocalTracks: controls.followLocalTracks,
  });
  const stopCues = followCallCues(
    store,
    cues,
    () => void calls.bringWindowToFront(),
    calls.whenOutgoingSent,
  );
  return {
    actions: {
      makeCall: calls.makeCall,
      answerCall: calls.answerCall,
      hangupCall: calls.hangupCall,
      sendDtmf: controls.sendDtmf,
      toggleMute: controls.toggleMute,
      toggleSpeaker: controls.toggleSpeaker,
      toggleHold: controls.toggleHold,
      playLocalDtmfTone: cues.playLocalDtmfTone,
      simulateIncomingCall: calls.simulateIncomingCall,
    },
    onInvite: calls.onInvite,
    onConnectionLost: calls.onConnectionLost,
    onReconnected: calls.onReconnected,
    dispose() {
      stopCues();
      cues.dispose();
      calls.dispose();
    },
  };
}
