import type { Invitation } from 'sip.js';
import { attempt } from './attempt';
import { addHistoryEntry } from './callHistory';
import { StateStore, type PhoneStore } from './store';

/**
 * The answer to a call turned away by Do Not Disturb: 480 Temporarily Unavailable, which RFC 3261
 * names for this very case. 486 Busy Here would tell the caller a call is going on, and PBXs route
 * 480 to the "unavailable" voicemail greeting and forwarding.
 */
export const DO_NOT_DISTURB_STATUS = 480;

/** How a desktop action sets it: "on", "off", or "toggle" for the other of the two. */
export type DoNotDisturbChange = 'on' | 'off' | 'toggle';

/** Do Not Disturb, stored by `save` (false when it could not be, and then nothing changes). */
export class DoNotDisturb {
  private readonly store: StateStore<{ on: boolean }>;

  constructor(
    on: boolean,
    private readonly save: (on: boolean) => boolean,
  ) {
    this.store = new StateStore({ on });
  }

  isOn = (): boolean => this.store.state.on;

  subscribe = (listener: () => void): (() => void) => this.store.subscribe(listener);

  /** False when the choice could not be stored (the user is told by `save`). */
  set = (on: boolean): boolean => {
    if (on === this.isOn()) return true;
    if (!this.save(on)) return false;
    this.store.update({ on });
    return true;
  };

  change(change: DoNotDisturbChange): void {
    this.set(change === 'toggle' ? !this.isOn() : change === 'on');
  }
}

/** Turns the call away and lists it in Recents as missed, marked as turned away. */
export function turnAwayForDoNotDisturb(
  invitation: Invitation,
  store: PhoneStore,
  caller: { number: string; name: string },
): void {
  console.log(`SIP Context: Do Not Disturb, answering ${caller.number} with 480`);
  attempt(() => invitation.reject({ statusCode: DO_NOT_DISTURB_STATUS })).catch((error: unknown) =>
    console.error('SIP Context: Failed to turn the call away:', error),
  );
  addHistoryEntry(store, { ...caller, type: 'missed', duration: 0, notes: '', doNotDisturb: true });
}
