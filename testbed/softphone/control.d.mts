// Types of control.mjs for the TypeScript that drives the softphone (browser tests, benchmarks).

/** An event of baresip's ctrl_tcp module, such as CALL_INCOMING or CALL_DTMF_START. */
export interface SoftphoneEvent {
  event: true;
  class: string;
  type: string;
  accountaor?: string;
  direction?: string;
  peeruri?: string;
  param?: string;
}

export class SoftphoneControl {
  events: SoftphoneEvent[];
  static connect(port?: number): Promise<SoftphoneControl>;
  command(name: string, params?: string): Promise<string>;
  waitForEvent(
    matches: (event: SoftphoneEvent) => boolean,
    timeoutMs?: number,
  ): Promise<SoftphoneEvent>;
  close(): void;
}
