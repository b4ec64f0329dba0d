import { describe, expect, it, vi } from 'vitest';
import { moveOutput, playBeside } from './remoteAudio';

/** An element whose output is what it was last moved to. */
function element(): HTMLMediaElement {
  const fake = {
    sinkId: '',
    setSinkId: (id: string) => Promise.resolve(void (fake.sinkId = id)),
  };
  return fake as unknown as HTMLMediaElement;
}

describe('moveOutput', () => {
  it('takes a second far end playing beside the element along, until it stops', async () => {
    const main = element();
    const made: HTMLMediaElement[] = [];
    vi.stubGlobal(
      'Audio',
      vi.fn(function () {
        const beside = Object.assign(element(), { play: () => Promise.resolve(), pause() {} });
        made.push(beside);
        return beside;
      }),
    );
    const stop = playBeside(main as HTMLAudioElement, {} as MediaStream);
    await moveOutput(main, () => Promise.resolve('headset'));
    expect(made.map((each) => each.sinkId)).toEqual(['headset']);
    stop();
    await moveOutput(main, () => Promise.resolve(''));
    expect([main.sinkId, made[0].sinkId]).toEqual(['', 'headset']);
    vi.unstubAllGlobals();
  });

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
