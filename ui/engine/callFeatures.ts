import type { Invitation } from 'sip.js';
import { createAudioCues, followCallCues } from './audioCues';
import type { AudioDevices } from './audioDevices';
import { runCallAction, type CallActionHandlers, type CallActionName } from './callActions';
import { createCallControls } from './callControls';
import { createCallDevices, type CallDevices } from './callDevices';
import { createCallLines } from './callLines';
import type { CallDependencies } from './calls';
import type { CallSettings } from './callSettings';
import { HOLD_PENDING_NOTICE } from './signalledHold';
import type { SipApi } from './types';

// The wiring of the call features: the call lifecycle, the in-call controls and the audio cues,
// on one store.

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
  | 'addCall'
  | 'resumeCall'
  | 'transferCall'
  | 'transferToCurrentCall'
  | 'answerWaitingCall'
  | 'declineWaitingCall'
  | 'mergeCalls'
>;

/** The call, in-call control and audio-cue part of the engine. */
export interface CallFeatures {
  actions: CallActions;
  /** Places a call whose INVITE carries extra header lines (a pickup's Replaces). */
  makeCallWithHeaders: (number: string, extraHeaders: readonly string[]) => void;
  /** Install as the user agent's `delegate.onInvite`. */
  onInvite: (invitation: Invitation) => void;
  /** The registration's connection to the PBX dropped. */
  onConnectionLost: () => void;
  /** The registration is back on a new connection. */
  onReconnected: () => void;
  /** Holds the current call by signalling and frees the phone for another call. */
  putCurrentCallAside: () => boolean;
  /** The chosen devices on the call's media. */
  devices: CallDevices;
  /** Stops the cues, the timers and the following of the store. */
  dispose: () => void;
}

/** Calls, in-call controls and audio cues wired to one store. */
export function createCallFeatures(
  deps: CallDependencies & { devices: AudioDevices; settings: CallSettings },
): CallFeatures {
  const { store } = deps;
  const devices = createCallDevices({
    store,
    devices: deps.devices,
    microphones: () => calls.microphones(),
    remoteAudio: deps.remoteAudio,
    mockMode: deps.mockMode,
  });
  const cues = createAudioCues({
    ringtoneEnabled: () => store.state.incomingRingtoneEnabled,
    ringer: devices.ringer,
    callOutput: devices.callHeardOn,
  });
  const controls = createCallControls({
    store,
    mockMode: deps.mockMode,
    currentSession: () => calls.currentSession,
    remoteAudio: deps.remoteAudio,
    playLocalDtmfTone: cues.playLocalDtmfTone,
    callOutput: devices.callOutput,
    dtmfMethod: deps.settings.dtmfMethod,
    setMicrophone: (session, on) => calls.setMicrophoneOf(session, on),
    signalledHold: {
      enabled: deps.settings.signalHold,
      send: (held, done) => calls.holdBySignal(held, done),
    },
  });
  const calls = createCallLines({
    ...deps,
    callWaiting: deps.settings.callWaiting,
    routeAudioOutput: controls.routeAudioOutput,
    followLocalTracks: controls.followLocalTracks,
  });
  // The actions that act only in some call states go through the one table of them.
  const handlers: CallActionHandlers = {
    answerCall: calls.answerCall,
    hangupCall: calls.hangupCall,
    toggleMute: controls.toggleMute,
    toggleHold: () => {
      if (calls.merged) console.warn('SIP Context: A merged call cannot be held; mute instead.');
      else if (calls.holdInFlight()) store.update({ alertMessage: HOLD_PENDING_NOTICE });
      else controls.toggleHold();
    },
  };
  const inTable = (name: CallActionName) => () =>
    void runCallAction(name, store.state.callState, handlers);
  const stopCues = followCallCues(
    store,
    cues,
    () => void calls.bringWindowToFront(),
    calls.whenOutgoingSent,
  );
  return {
    actions: {
      makeCall: calls.makeCall,
      answerCall: inTable('answer'),
      hangupCall: inTable('hangup'),
      sendDtmf: controls.sendDtmf,
      toggleMute: inTable('mute'),
      toggleSpeaker: controls.toggleSpeaker,
      toggleHold: inTable('hold'),
      playLocalDtmfTone: cues.playLocalDtmfTone,
      simulateIncomingCall: calls.simulateIncomingCall,
      addCall: calls.addCall,
      resumeCall: calls.resumeCall,
      transferCall: calls.transferCall,
      transferToCurrentCall: calls.transferToCurrentCall,
      answerWaitingCall: calls.answerWaitingCall,
      declineWaitingCall: calls.declineWaitingCall,
      mergeCalls: calls.mergeCalls,
    },
    makeCallWithHeaders: calls.makeCall,
    onInvite: calls.onInvite,
    onConnectionLost: calls.onConnectionLost,
    onReconnected: calls.onReconnected,
    putCurrentCallAside: () => calls.putCurrentCallAside(),
    devices,
    dispose() {
      devices.dispose();
      stopCues();
      cues.dispose();
      calls.dispose();
    },
  };
}
