import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SessionState } from 'sip.js';
import { createCallLines, type CallLines } from './callLines';
import { createCallControls } from './callControls';
import { FakeInviter, callDeps, makeStore } from './callFakes';

vi.mock('sip.js', async (importOriginal) => {
  const actual = await importOriginal<typeof import('sip.js')>();
  const fakes = await import('./callFakes');
  return { ...actual, Inviter: fakes.FakeInviter, Invitation: fakes.FakeInvitation };
});

interface ReInviteOptions {
  sessionDescriptionHandlerOptions: { hold?: boolean };
  requestDelegate: {
    onAccept: () => void;
    onReject: (response: { message: { statusCode: number } }) => void;
  };
}

function setup(signalHold: boolean) {
  const store = makeStore();
  const audio = document.createElement('audio');
  const calls = createCallLines(callDeps(store, { remoteAudio: () => audio }));
  const controls = createCallControls({
    store,
    mockMode: () => false,
    currentSession: () => calls.currentSession,
    remoteAudio: () => audio,
    playLocalDtmfTone: vi.fn(),
    signalledHold: {
      enabled: () => signalHold,
      send: (held, done) => calls.holdBySignal(held, done),
    },
  });
  return { store, audio, calls, controls };
}

async function answered(calls: CallLines) {
  calls.makeCall('2002');
  await vi.advanceTimersByTimeAsync(0);
  const inviter = FakeInviter.made[FakeInviter.made.length - 1];
  const peer = inviter.withMedia();
  inviter.moveTo(SessionState.Established);
  inviter.invite.mockClear();
  const reInvites = () => inviter.invite.mock.calls.map((call) => call[0] as ReInviteOptions);
  return { inviter, peer, reInvites };
}

beforeEach(() => {
  vi.useFakeTimers();
  FakeInviter.made = [];
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('hold', () => {
  it.each([true, false])(
    'pressed while "Calling" leaves the call as it is (signalled: %s)',
    async (signal) => {
      const { store, calls, controls } = setup(signal);
      calls.makeCall('2002');
      await vi.advanceTimersByTimeAsync(0);
      controls.toggleHold();
      expect(store.state).toMatchObject({ callState: 'Calling', isOnHold: false });
      expect(FakeInviter.made[0].invite).toHaveBeenCalledTimes(1);
    },
  );

  it('signalled: held only once the far end took the sendonly offer, resumed by a sendrecv one', async () => {
    const { store, audio, calls, controls } = setup(true);
    const { peer, reInvites } = await answered(calls);
    controls.toggleHold();
    expect(reInvites()[0].sessionDescriptionHandlerOptions.hold).toBe(true);
    expect(store.state).toMatchObject({ callState: 'Active', isOnHold: false });
    controls.toggleHold();
    expect(reInvites()).toHaveLength(1);

    reInvites()[0].requestDelegate.onAccept();
    expect(store.state).toMatchObject({ callState: 'Held', isOnHold: true });
    expect(peer.track.enabled).toBe(false);
    expect(audio.muted).toBe(true);

    controls.toggleHold();
    expect(reInvites()[1].sessionDescriptionHandlerOptions.hold).toBe(false);
    reInvites()[1].requestDelegate.onAccept();
    expect(store.state).toMatchObject({ callState: 'Active', isOnHold: false });
    expect(peer.track.enabled).toBe(true);
    expect(audio.muted).toBe(false);
  });

  it('signalled: refused twice (glare), the call stays active and the user is told', async () => {
    const { store, calls, controls } = setup(true);
    const { reInvites } = await answered(calls);
    controls.toggleHold();
    reInvites()[0].requestDelegate.onReject({ message: { statusCode: 491 } });
    await vi.advanceTimersByTimeAsync(4000);
    expect(reInvites()).toHaveLength(2);
    reInvites()[1].requestDelegate.onReject({ message: { statusCode: 491 } });
    expect(store.state).toMatchObject({ callState: 'Active', isOnHold: false });
    expect(store.state.alertMessage).toContain('did not take the hold');
  });

  it('local: no re-INVITE, the far end still heard', async () => {
    const { store, audio, calls, controls } = setup(false);
    const { peer, reInvites } = await answered(calls);
    controls.toggleHold();
    expect(reInvites()).toHaveLength(0);
    expect(store.state).toMatchObject({ callState: 'Held', isOnHold: true });
    expect(peer.track.enabled).toBe(false);
    expect(audio.muted).toBe(false);
  });

  it('a call put aside is held by signalling whatever the setting, then listed beside the next', async () => {
    const { store, calls } = setup(false);
    const { inviter, reInvites } = await answered(calls);
    vi.advanceTimersByTime(3000);
    expect(calls.putCurrentCallAside()).toBe(true);
    expect(reInvites()[0].sessionDescriptionHandlerOptions.hold).toBe(true);
    reInvites()[0].requestDelegate.onAccept();
    expect(store.state).toMatchObject({ callState: 'Idle', callerNumber: '' });
    expect(store.state.otherCalls).toEqual([
      expect.objectContaining({ number: '2002', name: 'Desk', held: true, duration: 3 }),
    ]);
    inviter.moveTo(SessionState.Terminated);
    expect(store.state.otherCalls).toEqual([]);
    expect(store.state.history[0]).toMatchObject({ number: '2002', type: 'outgoing', duration: 3 });
  });
});
