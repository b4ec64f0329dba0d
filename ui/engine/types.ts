// Records and states of the phone. Member names are also the stored JSON form.

import type { DuplicateChoice, ImportEntry } from './contactTransfer/importEntries';

export interface SipConfig {
  username: string;
  domain: string;
  password: string;
  websocketUrl: string;
}

export interface Contact {
  id: string;
  name: string;
  number: string;
  email?: string;
}

export type CallType = 'incoming' | 'outgoing' | 'missed';

export interface HistoryEntry {
  id: string;
  name: string;
  number: string;
  type: CallType;
  timestamp: string;
  duration?: number;
  notes?: string;
  /** The number a transferred call was passed on to. */
  transferredTo?: string;
  /** A call that Do Not Disturb turned away (always "missed"). */
  doNotDisturb?: boolean;
}

/** A name the company directory gave a number. */
export interface DirectoryCaller {
  number: string;
  name: string;
}

export type RegistrationState =
  'Unregistered' | 'Registering' | 'Registered' | 'RegistrationFailed';

export type CallState = 'Idle' | 'Calling' | 'Incoming' | 'Active' | 'Held' | 'Ended';

/** Why a call did not happen or ended, when it was not simply hung up. */
export type CallEndReason = 'busy' | 'declined' | 'not found' | 'unavailable' | 'connection lost';

/**
 * A call other than the current one, as the screens see it: put aside for it ("Held"), a caller
 * waiting ("Incoming"), or merged with it into a three-way call ("Active", not held).
 */
export interface OtherCall {
  id: string;
  name: string;
  number: string;
  state: CallState;
  held: boolean;
  /** Whole seconds since it was answered, counting on while it is listed. */
  duration: number;
}

/**
 * One member of the screens' contract: a published field of the phone's state or an action. The
 * type rides along for the compiler only; at run time a member is its kind.
 */
interface Member<Kind extends 'field' | 'action', Type> {
  readonly kind: Kind;
  readonly type?: Type;
}

const field = <Type>(): Member<'field', Type> => ({ kind: 'field' });
const action = <Type extends (...args: never[]) => unknown>(): Member<'action', Type> => ({
  kind: 'action',
});

/**
 * Everything the screens may read or call, in this order: the one list of the contract. The
 * engine and the tests' fake both publish it through `assembleContract`.
 */
export const SIP_API_MEMBERS = {
  registrationState: field<RegistrationState>(),
  callState: field<CallState>(),
  callerName: field<string>(),
  callerNumber: field<string>(),
  /**
   * The company directory's name for the party of the current call, found after the call began
   * (only when no contact has the number); it names the call while `number` is `callerNumber`.
   */
  directoryCaller: field<DirectoryCaller | null>(),
  currentNumber: field<string>(),
  setCurrentNumber: action<(text: string) => void>(),
  callDuration: field<number>(),
  isMuted: field<boolean>(),
  isOnSpeaker: field<boolean>(),
  isOnHold: field<boolean>(),
  /** The far end has put this call on hold (its last offer was sendonly or inactive). */
  isHeldByFarEnd: field<boolean>(),
  /** Set when the call ends for one of these reasons; shown beside "CALL ENDED". */
  callEndReason: field<CallEndReason | null>(),
  callNotes: field<string>(),
  setCallNotes: action<(text: string) => void>(),
  history: field<HistoryEntry[]>(),
  contacts: field<Contact[]>(),
  sipConfig: field<SipConfig>(),
  updateConfig: action<(changes: Partial<SipConfig>) => void>(),
  registerSip: action<(config?: SipConfig) => Promise<void>>(),
  unregisterSip: action<() => Promise<void>>(),
  activateDevice: action<(code: string, apiBase?: string) => Promise<boolean>>(),
  registerPushToken: action<(token: string) => Promise<boolean>>(),
  makeCall: action<(number: string) => void>(),
  answerCall: action<() => void>(),
  hangupCall: action<() => void>(),
  sendDtmf: action<(key: string) => void>(),
  toggleMute: action<() => void>(),
  toggleSpeaker: action<() => void>(),
  toggleHold: action<() => void>(),
  clearHistory: action<() => void>(),
  addContact: action<(name: string, number: string, email?: string) => void>(),
  deleteContact: action<(id: string) => void>(),
  updateContact: action<(contact: Contact) => void>(),
  /**
   * Stores the contacts read from a file in one write: new numbers added, numbers already known
   * skipped or updated. False when storage refused it; nothing is then stored and the alert says why.
   */
  importContacts: action<(entries: ImportEntry[], duplicates: DuplicateChoice) => boolean>(),
  alertMessage: field<string | null>(),
  setAlertMessage: action<(text: string | null) => void>(),
  dialpadTonesEnabled: field<boolean>(),
  setDialpadTonesEnabled: action<(on: boolean) => void>(),
  incomingRingtoneEnabled: field<boolean>(),
  setIncomingRingtoneEnabled: action<(on: boolean) => void>(),
  playLocalDtmfTone: action<(key: string) => void>(),
  simulateIncomingCall: action<() => void>(),
  /** The calls beside the current one, which the call fields above describe. */
  otherCalls: field<readonly OtherCall[]>(),
  /** Puts the answered call aside on hold and calls `number`; a plain call when none is answered. */
  addCall: action<(number: string) => void>(),
  /** Takes back a call from `otherCalls`; an answered current call goes aside in its place. */
  resumeCall: action<(id: string) => void>(),
  /** Passes the answered call on to `number` (blind transfer). */
  transferCall: action<(number: string) => void>(),
  /** Connects the call `id` from `otherCalls` to the current one and drops out of both. */
  transferToCurrentCall: action<(id: string) => void>(),
  /** Answers the caller `id` waiting in `otherCalls`; the current call is held, or ended first. */
  answerWaitingCall: action<(id: string, endCurrent: boolean) => void>(),
  /** Turns the caller `id` waiting in `otherCalls` away as busy. */
  declineWaitingCall: action<(id: string) => void>(),
  /**
   * Merges the current call with the call `id` held aside into a three-way call mixed here; it
   * stays listed as "Active" until one of them ends.
   */
  mergeCalls: action<(id: string) => void>(),
  /** "Transferring…", "Transferred", or why the far end could not pass the call on. */
  transferNote: field<string | null>(),
};

type Members = typeof SIP_API_MEMBERS;
type MemberType<M> = M extends Member<'field' | 'action', infer Type> ? Type : never;
type KeysOfKind<Kind> = {
  [K in keyof Members]: Members[K]['kind'] extends Kind ? K : never;
}[keyof Members];

/** Everything the screens may read or call. */
export type SipApi = { [K in keyof Members]: MemberType<Members[K]> };

/** The engine's published fields: every member of the contract that is not an action. */
export type PhoneState = Pick<SipApi, KeysOfKind<'field'>>;

/** The contract's actions. */
export type SipActions = Pick<SipApi, KeysOfKind<'action'>>;

const MEMBER_NAMES = Object.keys(SIP_API_MEMBERS) as (keyof SipApi)[];

/** The names of the contract's actions, in the contract's order. */
export const SIP_ACTION_NAMES = MEMBER_NAMES.filter(
  (name) => SIP_API_MEMBERS[name].kind === 'action',
) as (keyof SipActions)[];

/** The contract from one state snapshot and the actions, each member in its place. */
export function assembleContract(state: PhoneState, actions: SipActions): SipApi {
  const contract: Partial<Record<keyof SipApi, unknown>> = {};
  for (const name of MEMBER_NAMES) {
    contract[name] =
      SIP_API_MEMBERS[name].kind === 'field'
        ? state[name as keyof PhoneState]
        : actions[name as keyof SipActions];
  }
  return contract as SipApi;
}
