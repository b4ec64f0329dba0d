import { describe, expect, it } from 'vitest';
import { moveOutput } from './remoteAudio';

describe('moveOutput', () => {
  it('lets the move asked for last win when an earlier one is still finding its device', async () => {
    const sinks: string[] = [];
    const element = {
      setSinkId: (id: string) => {
        sinks.push(id);
        return Promise.resolve();
      },
    } as unknown as HTMLMediaElement;
    let findSlowOne!: (id: string) => void;
    const slow = moveOutput(element, () => new Promise((resolve) => (findSlowOne = resolve)));
    const fast = moveOutput(element, () => Promise.resolve('headset'));
    findSlowOne('');
    expect(await Promise.all([slow, fast])).toEqual([false, true]);
    expect(sinks).toEqual(['headset']);
  });
});
