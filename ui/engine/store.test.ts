import { describe, expect, it } from 'vitest';
import { StateStore } from './store';

describe('a batch of updates', () => {
  function watched() {
    const store = new StateStore({ step: 'start', count: 0 });
    const seen: [string, string][] = [];
    store.subscribe((state, previous) => seen.push([previous.step, state.step]));
    return { store, seen };
  }

  it('is published once, from where it began to where it settled, nested batches included', () => {
    const { store, seen } = watched();
    store.batch(() => {
      store.update({ step: 'passing' });
      expect(store.state.step).toBe('passing');
      store.batch(() => store.update({ step: 'settled' }));
      expect(seen).toEqual([]);
    });
    expect(seen).toEqual([['start', 'settled']]);
  });

  it('publishes nothing when it changed nothing, and what it changed when it throws', () => {
    const { store, seen } = watched();
    store.batch(() => store.update({ step: 'start' }));
    expect(seen).toEqual([]);
    expect(() =>
      store.batch(() => {
        store.update({ step: 'half' });
        throw new Error('broken');
      }),
    ).toThrow('broken');
    expect(seen).toEqual([['start', 'half']]);
    store.update({ count: 1 });
    expect(seen).toHaveLength(2);
  });
});
