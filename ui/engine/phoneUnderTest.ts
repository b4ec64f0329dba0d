// The call part of the engine as whole-phone tests build it: one store, the call features with
// their real devices and settings, and a host for the desktop window. The one place such tests
// learn how the engine is put together.
import type { Invitation, UserAgent } from 'sip.js';
import { AudioDevices } from './audioDevices';
import { createCallFeatures, type CallActions } from './callFeatures';
import { makeStore } from './callFakes';
import { CallSettings } from './callSettings';
import type { PhoneStore } from './store';

export interface PhoneSettings {
  callWaiting: boolean;
  signalHold: boolean;
}

export interface PhoneUnderTest {
  store: PhoneStore;
  actions: CallActions;
  onInvite: (invitation: Invitation) => void;
  /** The audio devices, whose microphone a test may choose. */
  devices: AudioDevices;
  dispose: () => void;
}

/**
 * A registered phone whose calls go through the mocked SIP.js sessions; `doNotDisturb` is read at
 * every incoming call, `remoteAudio` plays the far end, `media` lists and opens the devices.
 */
export function buildPhoneUnderTest(options: {
  settings: PhoneSettings;
  doNotDisturb: () => boolean;
  remoteAudio: HTMLAudioElement;
  media: () => MediaDevices;
}): PhoneUnderTest {
  const store = makeStore();
  const settings = new CallSettings((key, value) => {
    localStorage.setItem(key, value);
    return true;
  });
  settings.setCallWaiting(options.settings.callWaiting);
  settings.setSignalHold(options.settings.signalHold);
  const devices = new AudioDevices(() => undefined, options.media);
  const calls = createCallFeatures({
    store,
    userAgent: () => ({}) as UserAgent,
    mockMode: () => false,
    remoteAudio: () => options.remoteAudio,
    doNotDisturb: options.doNotDisturb,
    devices,
    settings,
  });
  return {
    store,
    actions: calls.actions,
    onInvite: calls.onInvite,
    devices,
    dispose: () => {
      calls.dispose();
      devices.dispose();
    },
  };
}
