// Records and states of the phone. Member names are also the stored JSON form.

import type { ImportEntry } from './contactTransfer/importEntries';
import type { DuplicateChoice } from './contactTransfer/importPlan';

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
}

export type RegistrationState =
  'Unregistered' | 'Registering' | 'Registered' | 'RegistrationFailed';

export type CallState = 'Idle' | 'Calling' | 'Incoming' | 'Active' | 'Held' | 'Ended';

/** Why a call did not happen or ended, when it was not simply hung up. */
export type CallEndReason = 'busy' | 'declined' | 'not found' | 'unavailable' | 'connection lost';

/** Everything the screens may read or call, in this order. */
export interface SipApi {
  registrationState: RegistrationState;
  callState: CallState;
  callerName: string;
  callerNumber: string;
  currentNumber: string;
  setCurrentNumber: (text: string) => void;
  callDuration: number;
  isMuted: boolean;
  isOnSpeaker: boolean;
  isOnHold: boolean;
  /** The far end has put this call on hold (its last offer was sendonly or inactive). */
  isHeldByFarEnd: boolean;
  /** Set when the call ends for one of these reasons; shown beside "CALL ENDED". */
  callEndReason: CallEndReason | null;
  callNotes: string;
  setCallNotes: (text: string) => void;
  history: HistoryEntry[];
  contacts: Contact[];
  sipConfig: SipConfig;
  updateConfig: (changes: Partial<SipConfig>) => void;
  registerSip: (config?: SipConfig) => Promise<void>;
  unregisterSip: () => Promise<void>;
  activateDevice: (code: string, apiBase?: string) => Promise<boolean>;
  registerPushToken: (token: string) => Promise<boolean>;
  makeCall: (number: string) => void;
  answerCall: () => void;
  hangupCall: () => void;
  sendDtmf: (key: string) => void;
  toggleMute: () => void;
  toggleSpeaker: () => void;
  toggleHold: () => void;
  clearHistory: () => void;
  addContact: (name: string, number: string, email?: string) => void;
  deleteContact: (id: string) => void;
  updateContact: (contact: Contact) => void;
  /**
   * Stores the contacts read from a file in one write: new numbers added, numbers already known
   * skipped or updated. False when storage refused it; nothing is then stored and the alert says why.
   */
  importContacts: (entries: ImportEntry[], duplicates: DuplicateChoice) => boolean;
  alertMessage: string | null;
  setAlertMessage: (text: string | null) => void;
  dialpadTonesEnabled: boolean;
  setDialpadTonesEnabled: (on: boolean) => void;
  incomingRingtoneEnabled: boolean;
  setIncomingRingtoneEnabled: (on: boolean) => void;
  playLocalDtmfTone: (key: string) => void;
  simulateIncomingCall: () => void;
}
