import type { Session } from 'sip.js';
import type { CallMicrophone } from './callDevices';
import { CallRegistry, type CallDeps } from './callRegistry';
import { CallWaiting } from './callWaiting';
import { BasicCalls } from './calls';
import { ConferenceLine, type ConferenceDeps } from './conferenceLine';
import { SecondLine } from './secondLine';

// The call features side by side on one registry, and what the rest of the engine calls on them.

export interface CallLines {
  readonly currentSession: Session | undefined;
  /** Whether the focused call is merged with another. */
  readonly merged: boolean;
  whenOutgoingSent: () => Promise<boolean>;
  onInvite: CallRegistry['onInvite'];
  makeCall: BasicCalls['makeCall'];
  answerCall: () => void;
  hangupCall: () => void;
  onConnectionLost: () => void;
  onReconnected: () => void;
  simulateIncomingCall: () => void;
  bringWindowToFront: () => Promise<void>;
  holdBySignal: (held: boolean, done: () => void) => boolean;
  /** A hold or resume is on its way (a swap midway). */
  holdInFlight: () => boolean;
  putCurrentCallAside: (then?: () => void) => boolean;
  addCall: (number: string) => void;
  resumeCall: (id: string) => void;
  transferCall: (number: string) => void;
  transferToCurrentCall: (id: string) => void;
  answerWaitingCall: (id: string, endCurrent: boolean) => void;
  declineWaitingCall: (id: string) => void;
  mergeCalls: (id: string) => void;
  setMicrophoneOf: (session: Session | undefined, on: boolean) => void;
  microphones: () => CallMicrophone[];
  dispose: () => void;
}

export function createCallLines(deps: CallDeps, conferenceDeps?: ConferenceDeps): CallLines {
  const registry = new CallRegistry(deps);
  const basic = new BasicCalls(registry);
  const secondLine = new SecondLine(registry, basic.makeCall);
  const waiting = new CallWaiting(registry, basic.answerCall);
  const conference = new ConferenceLine(registry, conferenceDeps);
  // An INVITE naming a party of a merge takes the merge down before the others see it; a caller
  // that may wait does so; a Replaces naming an answered call takes its place; the rest rings.
  registry.use(conference, waiting, secondLine, basic);
  return {
    get currentSession() {
      return registry.currentSession;
    },
    get merged() {
      return conference.merged;
    },
    whenOutgoingSent: registry.whenOutgoingSent,
    onInvite: registry.onInvite,
    makeCall: basic.makeCall,
    answerCall: basic.answerCall,
    hangupCall: registry.hangupCall,
    onConnectionLost: basic.onConnectionLost,
    onReconnected: basic.onReconnected,
    simulateIncomingCall: basic.simulateIncomingCall,
    bringWindowToFront: basic.bringWindowToFront,
    holdBySignal: (held, done) => registry.holdBySignal(held, done),
    holdInFlight: () => registry.holdInFlight(),
    putCurrentCallAside: (then) => registry.putCurrentCallAside(then),
    addCall: secondLine.addCall,
    resumeCall: secondLine.resumeCall,
    transferCall: secondLine.transferCall,
    transferToCurrentCall: secondLine.transferToCurrentCall,
    answerWaitingCall: waiting.answerWaitingCall,
    declineWaitingCall: waiting.declineWaitingCall,
    mergeCalls: conference.mergeCalls,
    setMicrophoneOf: conference.setMicrophoneOf,
    microphones: conference.microphones,
    dispose: () => registry.dispose(),
  };
}
