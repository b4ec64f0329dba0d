// Records and states of the phone. Member names are also the stored JSON form.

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

/** A call other than the current one (put aside for it), as the screens see it. */
export interface OtherCall {
  id: string;
  name: string;
  number: string;
  state: CallState;
  held: boolean;
  /** Whole seconds talked before it was put aside. */
  duration: number;
}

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
  alertMessage: string | null;
  setAlertMessage: (text: string | null) => void;
  dialpadTonesEnabled: boolean;
  setDialpadTonesEnabled: (on: boolean) => void;
  incomingRingtoneEnabled: boolean;
  setIncomingRingtoneEnabled: (on: boolean) => void;
  playLocalDtmfTone: (key: string) => void;
  simulateIncomingCall: () => void;
  /** The calls beside the current one, which the call fields above describe. */
  otherCalls: readonly OtherCall[];
}
