import { act, render, type RenderResult } from '@testing-library/react';
import type { ReactElement } from 'react';
import { vi } from 'vitest';
import type { Presence } from '../engine/presence';
import { PresenceContext, type PresenceSource } from '../bindings/PresenceContext';
import { PromptContext } from '../bindings/PromptContext';
import type { Prompts } from '../engine/prompts';
import { SipContext, type SipSource } from '../bindings/SipContext';
import { AppSettings } from '../engine/appSettings';
import { Directory } from '../engine/directory';
import { UNSTORED_START_STATE } from '../engine/store';
import {
  SIP_ACTION_NAMES,
  assembleContract,
  type PhoneState,
  type SipActions,
  type SipApi,
} from '../engine/types';

/** The phone at rest as the screens' tests start it: idle, registered nowhere, empty lists. */
const IDLE_STATE: PhoneState = {
  ...UNSTORED_START_STATE,
  registrationState: 'Unregistered',
  history: [],
  contacts: [],
  sipConfig: { username: '2001', domain: '127.0.0.1', password: '', websocketUrl: '' },
  dialpadTonesEnabled: true,
  incomingRingtoneEnabled: true,
};

/** What the actions that answer give unless a test says otherwise. */
const ACTION_RESULTS: Partial<SipActions> = {
  importContacts: () => true,
  registerSip: async () => {},
  unregisterSip: async () => {},
  activateDevice: async () => true,
  registerPushToken: async () => true,
};

function spyActions(): SipActions {
  return Object.fromEntries(
    SIP_ACTION_NAMES.map((name) => [name, vi.fn(ACTION_RESULTS[name])]),
  ) as unknown as SipActions;
}

/** A complete `SipApi` with idle state and spy actions; tests override what they need. */
export function fakeSipApi(overrides: Partial<SipApi> = {}): SipApi {
  return { ...assembleContract(IDLE_STATE, spyActions()), ...overrides };
}

/** Presence with nothing known and spy actions; tests override what they need. */
export function fakePresence(overrides: Partial<Presence> = {}): Presence {
  return {
    voicemail: null,
    voicemailNumber: '',
    pickupCode: '',
    watchedLines: [],
    lines: {},
    lineStatusUnavailable: false,
    setVoicemailNumber: vi.fn(),
    setPickupCode: vi.fn(),
    setLineWatched: vi.fn(),
    callVoicemail: vi.fn(),
    pickUpLine: vi.fn(),
    ...overrides,
  };
}

/** An engine stand-in that publishes a new contract whenever a test changes it. */
class FakeSipSource implements SipSource {
  private readonly listeners = new Set<() => void>();
  /** The real settings over the test's storage and host; a failure goes to `setAlertMessage`. */
  readonly settings = new AppSettings((text) => this.api.setAlertMessage(text));
  readonly reminders = { remindMe: vi.fn() };
  /** The real directory over the test's host; a refused certificate is put to `askAfterFailure`. */
  readonly directory = new Directory(this.settings.directory, {
    askAfterFailure: vi.fn(async () => null),
  });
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

type RenderedWithSip = RenderResult & {
  api: SipApi;
  setApi: (changes: Partial<SipApi>) => void;
  /** The spy behind "Remind Me". */
  reminders: FakeSipSource['reminders'];
};

/**
 * Renders `ui` under a fake engine. `setApi` takes new overrides so a test can move the phone
 * through states the way the engine would.
 */
export function renderWithSip(
  ui: ReactElement,
  overrides: Partial<SipApi> = {},
  promptOverrides: Partial<Prompts> = {},
  presenceOverrides: Partial<Presence> = {},
): RenderedWithSip {
  const presence = fakePresence(presenceOverrides);
  const presenceSource: PresenceSource = { subscribe: () => () => {}, getPresence: () => presence };
  const source = new FakeSipSource(fakeSipApi(overrides));
  const prompts: Prompts = {
    certificate: null,
    passwordNeeded: false,
    answerCertificate: vi.fn(),
    ...promptOverrides,
  };
  const result = render(
    <SipContext.Provider value={source}>
      <PresenceContext.Provider value={presenceSource}>
        <PromptContext.Provider value={prompts}>{ui}</PromptContext.Provider>
      </PresenceContext.Provider>
    </SipContext.Provider>,
  );
  // Returns nothing, so a fake action that calls it inside a test's own act stays synchronous.
  const setApi = (changes: Partial<SipApi>) => {
    act(() => {
      source.change(changes);
    });
  };
  // A getter, so `api` is always the latest one handed to the screens.
  return Object.defineProperties(Object.assign(result, { setApi, reminders: source.reminders }), {
    api: { get: () => source.api },
  }) as RenderedWithSip;
}
