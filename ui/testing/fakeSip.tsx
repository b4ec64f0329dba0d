import { act, render, type RenderResult } from '@testing-library/react';
import type { ReactElement } from 'react';
import { vi } from 'vitest';
import { PromptContext } from '../engine/PromptContext';
import type { Prompts } from '../engine/prompts';
import { SipContext, type SipSource } from '../engine/SipContext';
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
    isHeldByFarEnd: false,
    callEndReason: null,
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
    importContacts: vi.fn(() => true),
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

/** An engine stand-in that publishes a new contract whenever a test changes it. */
class FakeSipSource implements SipSource {
  private readonly listeners = new Set<() => void>();
  constructor(public api: SipApi) {}
  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  getApi = () => this.api;
  change(changes: Partial<SipApi>) {
    this.api = { ...this.api, ...changes };
    for (const listener of [...this.listeners]) listener();
  }
}

/**
 * Renders `ui` under a fake engine. `setApi` takes new overrides so a test can move the phone
 * through states the way the engine would.
 */
export function renderWithSip(
  ui: ReactElement,
  overrides: Partial<SipApi> = {},
  promptOverrides: Partial<Prompts> = {},
): RenderResult & { api: SipApi; setApi: (changes: Partial<SipApi>) => void } {
  const source = new FakeSipSource(fakeSipApi(overrides));
  const prompts: Prompts = {
    certificate: null,
    passwordNeeded: false,
    answerCertificate: vi.fn(),
    ...promptOverrides,
  };
  const result = render(
    <SipContext.Provider value={source}>
      <PromptContext.Provider value={prompts}>{ui}</PromptContext.Provider>
    </SipContext.Provider>,
  );
  // Returns nothing, so a fake action that calls it inside a test's own act stays synchronous.
  const setApi = (changes: Partial<SipApi>) => {
    act(() => {
      source.change(changes);
    });
  };
  // A getter, so `api` is always the latest one handed to the screens.
  return Object.defineProperties(Object.assign(result, { setApi }), {
    api: { get: () => source.api },
  }) as RenderResult & { api: SipApi; setApi: (changes: Partial<SipApi>) => void };
}
