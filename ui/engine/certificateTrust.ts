import { hostBridge, invokeHost } from './host';
import type { CertificateQuestion, PromptStore } from './prompts';

export type TrustOutcome = 'trusted' | 'refused';

/**
 * Trust on first use, with the desktop host: the host refuses every certificate that is neither
 * publicly trusted nor pinned, and remembers the refusal. After a connection fails, the engine asks
 * here whether that was the reason; if so, the user sees who the server is and the certificate's
 * fingerprint (beside the former one, when it changed) and chooses. Nothing is ever trusted
 * without that choice.
 */
export class CertificateTrust {
  private pending: ((trust: boolean) => void) | undefined;

  constructor(
    private readonly prompts: PromptStore,
    private readonly report: (text: string) => void,
  ) {}

  /** The certificate the host refused at this server since the last question, if any. */
  async refusalAt(url: string): Promise<CertificateQuestion | null> {
    if (!hostBridge()) return null;
    try {
      const refusal = await invokeHost<CertificateQuestion | null>('certificate_refusal', { url });
      if (refusal) {
        console.warn(
          `SIP Context: The certificate of ${refusal.host}:${refusal.port} is not trusted ` +
            `(SHA-256 ${refusal.fingerprint}).`,
        );
      }
      return refusal ?? null;
    } catch (error) {
      console.error('SIP Context: Could not ask the host about certificates:', error);
      return null;
    }
  }

  /** Puts the refused certificate to the user; pins it when they trust it. */
  async offer(url: string, question: CertificateQuestion): Promise<TrustOutcome> {
    this.pending?.(false);
    const trust = await new Promise<boolean>((resolve) => {
      this.pending = resolve;
      this.prompts.update({ certificate: question });
    });
    if (!trust) return 'refused';
    try {
      await invokeHost('trust_certificate', { url, fingerprint: question.fingerprint });
      return 'trusted';
    } catch (error) {
      console.error('SIP Context: Could not trust the certificate:', error);
      this.report(`The certificate could not be trusted: ${String(error)}`);
      return 'refused';
    }
  }

  /** After a failed connection: null when no certificate was the reason, else the user's choice. */
  async askAfterFailure(url: string): Promise<TrustOutcome | null> {
    const refusal = await this.refusalAt(url);
    return refusal ? this.offer(url, refusal) : null;
  }

  /** The dialog's answer. */
  answer = (trust: boolean): void => {
    const pending = this.pending;
    this.pending = undefined;
    this.prompts.update({ certificate: null });
    pending?.(trust);
  };

  dispose(): void {
    this.answer(false);
  }
}
