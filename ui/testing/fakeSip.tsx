import { render, type RenderResult } from '@testing-library/react';
import type { ReactElement } from 'react';
import { vi } from 'vitest';
import { SipContext } from '../engine/SipContext';
import type { SipApi } from '../engine/types';

/** A complete `SipApi` with idle state and spy actions; tests override what they need. */
export function fakeSipApi(overrides: Partial<SipApi> = {}): SipApi {
  return {
    registrationState: 'Unregistered',
    callState: 'Idle',
    callerName: '',
    callerNumber: '',
    currentNumber: '',
    setCurrentNumber: vi.fn(),
    callDuration: 0,
    isMuted: false,
    isOnSpeaker: false,
    isOnHold: false,
    callNotes: '',
    setCallNotes: vi.fn(),
    history: [],
    contacts: [],
    sipConfig: { username: '2001', domain: '127.0.0.1', password: '', websocketUrl: '' },
    updateConfig: vi.fn(),
    registerSip: vi.fn(async () => {}),
    unregisterSip: vi.fn(async () => {}),
    activateDevice: vi.fn(async () => true),
    registerPushToken: vi.fn(async () => true),
    makeCall: vi.fn(),
    answerCall: vi.fn(),
    hangupCall: vi.fn(),
    sendDtmf: vi.fn(),
    toggleMute: vi.fn(),
    toggleSpeaker: vi.fn(),
    toggleHold: vi.fn(),
    clearHistory: vi.fn(),
    addContact: vi.fn(),
    deleteContact: vi.fn(),
    updateContact: vi.fn(),
    alertMessage: null,
    setAlertMessage: vi.fn(),
    dialpadTonesEnabled: true,
    setDialpadTonesEnabled: vi.fn(),
    incomingRingtoneEnabled: true,
    setIncomingRingtoneEnabled: vi.fn(),
    playLocalDtmfTone: vi.fn(),
    simulateIncomingCall: vi.fn(),
    ...overrides,
  };
}

/**
 * Renders `ui` under a fake engine. `rerender` takes new overrides so a test can move the phone
 * through states the way the engine would.
 */
export function renderWithSip(
  ui: ReactElement,
  overrides: Partial<SipApi> = {},
): RenderResult & { api: SipApi; setApi: (changes: Partial<SipApi>) => void } {
  let api = fakeSipApi(overrides);
  const result = render(<SipContext.Provider value={api}>{ui}</SipContext.Provider>);
  const setApi = (changes: Partial<SipApi>) => {
    api = { ...api, ...changes };
    result.rerender(<SipContext.Provider value={api}>{ui}</SipContext.Provider>);
  };
  // A getter, so `api` is always the latest one handed to the screens.
  return Object.defineProperties(Object.assign(result, { setApi }), {
    api: { get: () => api },
  }) as RenderResult & { api: SipApi; setApi: (changes: Partial<SipApi>) => void };
}
