// Reading the stored lists and the account record. Stored values are taken as written wherever they
// can be used: a member is read only from the record itself (never from its prototype), a text
// member stored as a JSON number becomes its text, an optional member that is null or unusable is
// left out, and only an element whose required members are unusable is dropped. An element that
// needs no repair is kept as the very object that was parsed, so it is written back unchanged.
import type { CallType, Contact, HistoryEntry, SipConfig } from './types';

type StoredObject = Record<string, unknown>;

const isObject = (value: unknown): value is StoredObject =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** A member the record holds itself; inherited and prototype keys read as absent. */
const ownMember = (record: StoredObject, name: string): unknown =>
  Object.hasOwn(record, name) ? record[name] : undefined;

/** Text as stored, or a JSON number as its text. */
function asText(value: unknown): string | undefined {
  if (typeof value === 'string') return value;
  if (typeof value === 'number') return String(value);
  return undefined;
}

/** Whole seconds as stored, or written as decimal digits. */
function asSeconds(value: unknown): number | undefined {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && /^\d+$/.test(value)) return Number(value);
  return undefined;
}

const asFlag = (value: unknown) => (typeof value === 'boolean' ? value : undefined);

const CALL_TYPES: readonly unknown[] = ['incoming', 'outgoing', 'missed'] satisfies CallType[];
const asCallType = (value: unknown) => (CALL_TYPES.includes(value) ? value : undefined);

interface MemberRule {
  name: string;
  read: (value: unknown) => unknown;
  optional?: boolean;
}

/** The element with its members repaired, itself when none needed it, undefined when unusable. */
function repairElement(value: unknown, rules: readonly MemberRule[]): StoredObject | undefined {
  if (!isObject(value)) return undefined;
  let repaired: StoredObject | undefined;
  for (const { name, read, optional } of rules) {
    const stored = ownMember(value, name);
    if (stored === undefined && optional) continue;
    const usable = read(stored);
    if (usable === undefined && !optional) return undefined;
    if (usable === stored) continue;
    repaired ??= { ...value };
    if (usable === undefined) delete repaired[name];
    else repaired[name] = usable;
  }
  return repaired ?? value;
}

const CONTACT_RULES: readonly MemberRule[] = [
  { name: 'id', read: asText },
  { name: 'name', read: asText },
  { name: 'number', read: asText },
  { name: 'email', read: asText, optional: true },
];

const HISTORY_RULES: readonly MemberRule[] = [
  { name: 'id', read: asText },
  { name: 'name', read: asText },
  { name: 'number', read: asText },
  { name: 'type', read: asCallType },
  { name: 'timestamp', read: asText },
  { name: 'duration', read: asSeconds, optional: true },
  { name: 'notes', read: asText, optional: true },
  { name: 'transferredTo', read: asText, optional: true },
  { name: 'doNotDisturb', read: asFlag, optional: true },
];

export interface ReadList<T> {
  list: T[];
  repaired: number;
  dropped: number;
}

/**
 * A stored list's usable elements, repaired where needed. Undefined when the value is no list or
 * holds elements of which none can be used, so the caller takes that list's default instead.
 */
function readList<T>(value: unknown, rules: readonly MemberRule[]): ReadList<T> | undefined {
  if (!Array.isArray(value)) return undefined;
  const result: ReadList<T> = { list: [], repaired: 0, dropped: 0 };
  for (const element of value) {
    const usable = repairElement(element, rules);
    if (usable === undefined) result.dropped += 1;
    else {
      if (usable !== element) result.repaired += 1;
      result.list.push(usable as T);
    }
  }
  return value.length > 0 && result.list.length === 0 ? undefined : result;
}

export const readContacts = (value: unknown) => readList<Contact>(value, CONTACT_RULES);
export const readHistory = (value: unknown) => readList<HistoryEntry>(value, HISTORY_RULES);

const ACCOUNT_MEMBERS = ['username', 'domain', 'password', 'websocketUrl'] as const;

/** A stored account record: its usable account members; undefined when it is no record at all. */
export function readAccount(value: unknown): Partial<SipConfig> | undefined {
  if (!isObject(value)) return undefined;
  const account: Partial<SipConfig> = {};
  for (const member of ACCOUNT_MEMBERS) {
    const text = asText(ownMember(value, member));
    if (text !== undefined) account[member] = text;
  }
  return account;
}

/** A JSON text's value, or undefined when the text is missing or not JSON. */
export function parseStored(text: string | null): unknown {
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** A JSON record without its `password` member (a legacy record carries one in clear text). */
export function withoutPassword(text: string): string {
  const value = parseStored(text);
  if (!isObject(value) || !Object.hasOwn(value, 'password')) return text;
  const record = { ...value };
  delete record.password;
  return JSON.stringify(record);
}
