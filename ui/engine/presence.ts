import type { Notification, UserAgent } from 'sip.js';
import { LineWatch, type WatchedLine } from './lineWatch';
import { pickupDial } from './pickup';
import { MAX_WATCHED_LINES, PresenceStore, type PresenceState } from './presenceStore';
import type { PhoneStore, PhoneState } from './store';
import type { Contact } from './types';
import { MESSAGE_SUMMARY_EVENT, VoicemailWatch } from './voicemail';

export interface PresenceActions {
  setVoicemailNumber(number: string): void;
  setPickupCode(code: string): void;
  /** Switches a contact's "Watch Line" on or off; on only for an extension, up to the limit. */
  setLineWatched(contactId: string, on: boolean): void;
  /** Calls the voicemail number, when one is set. */
  callVoicemail(): void;
  /** Takes the call ringing at a watched contact's line, when it can be picked up. */
  pickUpLine(contactId: string): void;
}

export type Presence = PresenceState & PresenceActions;

export interface PresenceDependencies {
  phone: PhoneStore;
  userAgent: () => UserAgent | undefined;
  makeCall: (number: string, extraHeaders?: readonly string[]) => void;
}

/** A number that is an extension on our own PBX: two to six digits, nothing else. */
export function isPbxExtension(number: string): boolean {
  return /^\d{2,6}$/.test(number.trim());
}

function watchedLines(state: PresenceState, contacts: readonly Contact[], domain: string) {
  const byId = new Map(contacts.map((contact) => [contact.id, contact]));
  return state.watchedLines.flatMap((id): WatchedLine[] => {
    const contact = byId.get(id);
    if (!contact || !isPbxExtension(contact.number)) return [];
    return [{ id, target: `sip:${contact.number.trim()}@${domain}` }];
  });
}

/**
 * Voicemail waiting and line status while the phone is registered: subscribes when it registers
 * (again after every reconnect), drops everything when it is not, follows the contacts and the
 * watched lines, and reads unsolicited message summaries.
 */
export class PresenceFeatures {
  readonly store = new PresenceStore();
  readonly actions: PresenceActions;
  private readonly voicemail = new VoicemailWatch((status) =>
    this.store.update({ voicemail: status }),
  );
  private readonly lines = new LineWatch(this.store);
  private readonly unsubscribes: (() => void)[] = [];
  private connected = false;

  constructor(private readonly deps: PresenceDependencies) {
    this.actions = {
      setVoicemailNumber: (number) => this.store.update({ voicemailNumber: number.trim() }),
      setPickupCode: (code) => this.store.update({ pickupCode: code.trim() }),
      setLineWatched: (id, on) => this.setLineWatched(id, on),
      callVoicemail: () => {
        const number = this.store.state.voicemailNumber;
        if (number) deps.makeCall(number);
      },
      pickUpLine: (id) => this.pickUpLine(id),
    };
  }

  start(): void {
    this.unsubscribes.push(
      this.deps.phone.subscribe((state, previous) => this.onPhoneChange(state, previous)),
      this.store.subscribe((state, previous) => {
        if (state.watchedLines !== previous.watchedLines) this.syncLines();
      }),
    );
  }

  dispose(): void {
    for (const unsubscribe of this.unsubscribes.splice(0)) unsubscribe();
    this.disconnect();
  }

  /** A NOTIFY outside any subscription: many PBXs send message summaries that way. */
  onUnsolicitedNotify(notification: Notification): void {
    void notification.accept();
    const event = notification.request.getHeader('Event')?.split(';')[0]?.trim().toLowerCase();
    if (event === MESSAGE_SUMMARY_EVENT) this.voicemail.read(notification.request.body);
    else console.warn(`SIP Context: Ignored an unsolicited NOTIFY for event "${event}".`);
  }

  private onPhoneChange(state: PhoneState, previous: PhoneState): void {
    if (state.registrationState !== previous.registrationState) {
      if (state.registrationState === 'Registered') this.connect();
      else if (previous.registrationState === 'Registered') this.disconnect();
    }
    if (state.contacts !== previous.contacts) this.onContactsChange(state.contacts);
  }

  private connect(): void {
    const userAgent = this.deps.userAgent();
    if (!userAgent) return;
    this.connected = true;
    const { username, domain } = this.deps.phone.state.sipConfig;
    this.voicemail.start(userAgent, `sip:${username}@${domain}`);
    this.lines.start(userAgent, this.lineTargets());
  }

  private disconnect(): void {
    this.connected = false;
    this.voicemail.stop();
    this.lines.stop();
    this.store.update({ voicemail: null });
  }

  private onContactsChange(contacts: readonly Contact[]): void {
    const ids = new Set(contacts.map((contact) => contact.id));
    const kept = this.store.state.watchedLines.filter((id) => ids.has(id));
    if (kept.length !== this.store.state.watchedLines.length) {
      this.store.update({ watchedLines: kept });
    } else {
      this.syncLines();
    }
  }

  private syncLines(): void {
    if (this.connected) this.lines.sync(this.lineTargets());
  }

  private lineTargets(): WatchedLine[] {
    const { contacts, sipConfig } = this.deps.phone.state;
    return watchedLines(this.store.state, contacts, sipConfig.domain);
  }

  private pickUpLine(id: string): void {
    const contact = this.deps.phone.state.contacts.find((entry) => entry.id === id);
    const { lines, pickupCode } = this.store.state;
    const dial = contact && pickupDial(lines[id], contact.number, pickupCode);
    if (dial) this.deps.makeCall(dial.number, dial.extraHeaders);
    else console.warn('SIP Context: There is no call to pick up at that line.');
  }

  private setLineWatched(id: string, on: boolean): void {
    const watched = this.store.state.watchedLines;
    if (!on) {
      this.store.update({ watchedLines: watched.filter((entry) => entry !== id) });
      return;
    }
    const contact = this.deps.phone.state.contacts.find((entry) => entry.id === id);
    if (watched.includes(id) || !contact || !isPbxExtension(contact.number)) return;
    if (watched.length >= MAX_WATCHED_LINES) {
      console.warn(`SIP Context: At most ${MAX_WATCHED_LINES} lines can be watched.`);
      return;
    }
    this.store.update({ watchedLines: [...watched, id] });
  }
}
