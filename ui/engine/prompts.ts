import { StateStore } from './store';

// Questions the engine puts to the user beside the phone's own state: whether to trust a server's
// certificate, and the password that could not be kept. Screens show them through `usePrompts`.

/** A certificate the desktop host refused because the user has not chosen to trust it. */
export interface CertificateQuestion {
  host: string;
  port: number;
  /** SHA-256 of the certificate presented, lower-case hex. */
  fingerprint: string;
  /** The certificate trusted at that server before, when there is one: the certificate changed. */
  pinnedFingerprint: string | null;
}

export interface PromptState {
  certificate: CertificateQuestion | null;
  /** The account's password is not known (it could not be kept): the user must enter it again. */
  passwordNeeded: boolean;
}

export interface PromptActions {
  answerCertificate(trust: boolean): void;
}

export type Prompts = PromptState & PromptActions;

export class PromptStore extends StateStore<PromptState> {
  constructor() {
    super({ certificate: null, passwordNeeded: false });
  }
}

/** "ab12…" -> "AB:12:…", the form browsers and certificate tools show. */
export function formatFingerprint(hex: string): string {
  return (hex.toUpperCase().match(/.{1,2}/g) ?? []).join(':');
}
