import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { MemorySecretStore, limitStorage } from '../engineFakes';
import { PhoneEngine } from '../phoneEngine';
import type { ImportEntry } from './importEntries';

const entries: ImportEntry[] = Array.from({ length: 300 }, (_, i) => ({
  name: `Imported ${i}`,
  number: `+46 70 ${100000 + i}`,
}));

const storedTexts = () =>
  Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)]));
const storedSize = () =>
  Object.keys(localStorage).reduce((sum, k) => sum + k.length + localStorage.getItem(k)!.length, 0);

async function startedEngine() {
  localStorage.setItem('sip_call_history', '[]');
  const engine = new PhoneEngine({ secrets: new MemorySecretStore() });
  engine.start();
  await engine.whenPasswordReady();
  return engine;
}

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

it('stores a whole import in one write of the contact list', async () => {
  const engine = await startedEngine();
  const setItem = vi.spyOn(Storage.prototype, 'setItem');

  expect(engine.getApi().importContacts(entries, 'skip')).toBe(true);
  const contacts = engine.getApi().contacts;
  expect(contacts).toHaveLength(6 + entries.length);
  expect(setItem.mock.calls.filter(([key]) => key === 'sip_contacts')).toHaveLength(1);
  expect(localStorage.getItem('sip_contacts')).toBe(JSON.stringify(contacts));
  engine.dispose();
});

it('an import that storage cannot hold stores nothing, shows nothing new and says why', async () => {
  const engine = await startedEngine();
  const contacts = engine.getApi().contacts;
  const before = storedTexts();
  limitStorage(storedSize() + 1000);

  expect(engine.getApi().importContacts(entries, 'update')).toBe(false);
  expect(engine.getApi().contacts).toBe(contacts);
  expect(engine.getApi().alertMessage).toBe('The contact could not be saved: storage is full.');
  expect(storedTexts()).toEqual(before);
  engine.dispose();
});
