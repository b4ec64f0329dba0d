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

type Listener = () => void;

export class PromptStore {
  private snapshot: PromptState = { certificate: null, passwordNeeded: false };
  private readonly listeners = new Set<Listener>();

  get state(): PromptState {
    return this.snapshot;
  }

  update(changes: Partial<PromptState>): void {
    this.snapshot = { ...this.snapshot, ...changes };
    for (const listener of [...this.listeners]) listener();
  }

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
}

/** "ab12…" -> "AB:12:…", the form browsers and certificate tools show. */
export function formatFingerprint(hex: string): string {
  return (hex.toUpperCase().match(/.{1,2}/g) ?? []).join(':');
}
