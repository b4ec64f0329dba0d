import type { PhoneStore } from './store';
import type { OtherCall } from './types';

// The calls listed beside the current one (`otherCalls`): put aside, waiting, or merged with it.
// Every change of the list is made here; the call timer only counts their time on.

/** Lists `listed` beside the current call: right after the call `after` when given, else last. */
export function listCall(store: PhoneStore, listed: OtherCall, after?: string): void {
  store.update((state) => {
    const found = state.otherCalls.findIndex((other) => other.id === after);
    const otherCalls = [...state.otherCalls];
    otherCalls.splice(found < 0 ? otherCalls.length : found + 1, 0, listed);
    return { otherCalls };
  });
}

/** Takes the call `id` off the list, if it is on it. */
export function unlistCall(store: PhoneStore, id: string): void {
  if (!listedCall(store, id)) return;
  store.update((state) => ({ otherCalls: state.otherCalls.filter((other) => other.id !== id) }));
}

/** Shows the listed call `id` as held aside, or as taking part in a merge ("Active"). */
export function showListedAs(store: PhoneStore, id: string, state: 'Held' | 'Active'): void {
  store.update((current) => ({
    otherCalls: current.otherCalls.map((other) =>
      other.id === id ? { ...other, state, held: state === 'Held' } : other,
    ),
  }));
}

export function listedCall(store: PhoneStore, id: string): OtherCall | undefined {
  return store.state.otherCalls.find((other) => other.id === id);
}
