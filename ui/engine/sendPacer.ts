// Spreads the starts of many subscriptions over time: one send per `spreadMs`, in the order asked.
// After `holdForFirstAnswer`, the second send waits for the notifier's first answer (at most
// `firstAnswerWaitMs`), so a notifier that serves none hears one request however slowly it says so.

export class SendPacer {
  private readonly queue: { send: () => void }[] = [];
  private timer: ReturnType<typeof setTimeout> | undefined;
  private awaitingFirstAnswer = false;

  constructor(
    private readonly spreadMs: number,
    private readonly firstAnswerWaitMs: number,
  ) {}

  /** Queues `send` for its turn; the function returned takes it back out. */
  readonly pace = (send: () => void): (() => void) => {
    const entry = { send };
    this.queue.push(entry);
    this.pump();
    return () => {
      const index = this.queue.indexOf(entry);
      if (index >= 0) this.queue.splice(index, 1);
    };
  };

  holdForFirstAnswer(): void {
    this.awaitingFirstAnswer = true;
  }

  /** The notifier answered: the sends still waiting follow at the usual spread. */
  answered(): void {
    if (!this.awaitingFirstAnswer) return;
    this.awaitingFirstAnswer = false;
    if (this.timer !== undefined) this.next(this.spreadMs);
  }

  /** Forgets every waiting send. */
  clear(): void {
    this.queue.length = 0;
    clearTimeout(this.timer);
    this.timer = undefined;
  }

  private pump(): void {
    if (this.timer !== undefined) return;
    const entry = this.queue.shift();
    if (!entry) return;
    entry.send();
    this.next(this.awaitingFirstAnswer ? this.firstAnswerWaitMs : this.spreadMs);
  }

  private next(delay: number): void {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = undefined;
      this.awaitingFirstAnswer = false;
      this.pump();
    }, delay);
  }
}
