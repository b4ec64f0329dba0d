import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SessionState, type Invitation, type UserAgent } from 'sip.js';
import { createCallLines, type CallLines } from './callLines';
import { ANSWER_LIMIT_MS, MEDIA_GRACE_MS, NOT_CONNECTED_ALERT } from './calls';
import { createCallControls } from './callControls';
import { FakeInvitation, FakeInviter, FakePeer, makeStore } from './callFakes';
import type { PhoneStore } from './store';
import type { CallEndReason } from './types';

vi.mock('sip.js', async (importOriginal) => {
  const actual = await importOriginal<typeof import('sip.js')>();
  const fakes = await import('./callFakes');
  return { ...actual, Inviter: fakes.FakeInviter, Invitation: fakes.FakeInvitation };
});

class FakeMediaStream {
  constructor(readonly tracks: unknown[] = []) {}
}

function setup(options: { mock?: boolean; userAgent?: boolean; registered?: boolean } = {}) {
  const store = makeStore({
    registrationState: options.registered === false ? 'Unregistered' : 'Registered',
  });
  const audio = document.createElement('audio');
  const played = vi.spyOn(audio, 'play').mockResolvedValue(undefined);
  const routeAudioOutput = vi.fn(async (_speaker: boolean) => undefined);
  const userAgent = options.userAgent === false ? undefined : ({} as UserAgent);
  const calls = createCallLines({
    store,
    userAgent: () => userAgent,
    mockMode: () => options.mock ?? false,
    remoteAudio: () => audio,
    routeAudioOutput,
  });
  const controls = createCallControls({
    store,
    mockMode: () => options.mock ?? false,
    currentSession: () => calls.currentSession,
    remoteAudio: () => audio,
    playLocalDtmfTone: vi.fn(),
  });
  const ring = (user: string | undefined) => {
    const invitation = new FakeInvitation(user);
    calls.onInvite(invitation as unknown as Invitation);
    return invitation;
  };
  return { store, calls, controls, audio, played, routeAudioOutput, ring };
}

/** What the engine gave invite(): the answers of the far end are fed in through its delegate. */
interface InviteOptions {
  sessionDescriptionHandlerOptions?: unknown;
  requestDelegate: {
    onProgress: (response: { message: { statusCode: number } }) => void;
    onReject: (response: { message: { statusCode: number } }) => void;
  };
}

/** Every call asks for the microphone with echo cancellation and noise suppression, without gain control. */
const CALL_MEDIA = {
  audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: false },
  video: false,
};

const lastInviter = () => FakeInviter.made[FakeInviter.made.length - 1];
const history = (store: PhoneStore) => store.state.history;

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal('MediaStream', FakeMediaStream);
  FakeInviter.made = [];
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete window.__TALVERA_HOST__;
});

describe('placing a call', () => {
  it('needs a registered extension and leaves the call state alone without one', () => {
    const { store, calls } = setup({ registered: false });
    calls.makeCall('2002');
    expect(store.state.alertMessage).toBe(NOT_CONNECTED_ALERT);
    expect(store.state.callState).toBe('Idle');
    expect(FakeInviter.made).toHaveLength(0);
  });

  it('dials the digits with * # + kept and names the far end from the contacts', () => {
    const { store, calls } = setup();
    calls.makeCall('+880 (1711) 000-111#');
    expect(store.state.callerNumber).toBe('+8801711000111#');
    expect(store.state.callerName).toBe('Rahim Uddin');
    expect(store.state.callState).toBe('Calling');
    const inviter = lastInviter();
    expect(String(inviter.target)).toBe('sip:+8801711000111%23@pbx.test');
    expect(inviter.options).toEqual({
      sessionDescriptionHandlerOptions: {
        constraints: CALL_MEDIA,
        iceGatheringTimeout: 150,
      },
      extraHeaders: [],
    });
    expect(inviter.invite).toHaveBeenCalled();
  });

  it('sends the header lines it is given with the INVITE', () => {
    const { calls } = setup();
    calls.makeCall('2003', ['Replaces: c1;to-tag=a;from-tag=b;early-only']);
    expect(lastInviter().options).toMatchObject({
      extraHeaders: ['Replaces: c1;to-tag=a;from-tag=b;early-only'],
    });
  });

  it('answers a mock call after 2 s, unless it was hung up first', () => {
    const { store, calls } = setup({ mock: true });
    calls.makeCall('5555');
    expect(store.state.callerName).toBe('Unknown Contact');
    vi.advanceTimersByTime(1999);
    expect(store.state.callState).toBe('Calling');
    vi.advanceTimersByTime(1);
    expect(store.state.callState).toBe('Active');

    calls.hangupCall();
    vi.advanceTimersByTime(1200);
    calls.makeCall('5555');
    vi.advanceTimersByTime(1000);
    calls.hangupCall();
    expect(store.state.callState).toBe('Ended');
    vi.advanceTimersByTime(1200);
    expect(store.state.callState).toBe('Idle');
    vi.advanceTimersByTime(5000);
    expect(store.state.callState).toBe('Idle');
  });

  it('ends without a history entry when no user agent runs', () => {
    const { store, calls } = setup({ userAgent: false });
    calls.makeCall('2002');
    expect(console.error).toHaveBeenCalledWith('SIP UserAgent is not running.');
    expect(store.state.callState).toBe('Ended');
    vi.advanceTimersByTime(1200);
    expect(store.state.callState).toBe('Idle');
    expect(history(store)).toEqual([]);
  });

  it('follows the far end: answered, talked, hung up by the far end, one entry', async () => {
    const { store, calls } = setup();
    calls.makeCall('2002');
    await vi.advanceTimersByTimeAsync(0);
    const inviter = lastInviter();
    inviter.moveTo(SessionState.Established);
    expect(store.state.callState).toBe('Active');
    store.update({ callNotes: '  call back on Monday  ' });
    vi.advanceTimersByTime(3000);
    inviter.moveTo(SessionState.Terminating);
    inviter.moveTo(SessionState.Terminated);
    calls.hangupCall();
    expect(history(store)).toEqual([
      expect.objectContaining({
        name: 'Desk',
        number: '2002',
        type: 'outgoing',
        duration: 3,
        notes: 'call back on Monday',
      }),
    ]);
    expect(history(store)[0].id).toMatch(/^h-\d+$/);
    expect(inviter.bye).not.toHaveBeenCalled();
  });

  it('cancels an unanswered call, and disposes of it when the cancel fails', async () => {
    const { store, calls } = setup();
    calls.makeCall('2002');
    await vi.advanceTimersByTimeAsync(0);
    const inviter = lastInviter();
    inviter.cancel.mockRejectedValueOnce(new Error('transaction gone'));
    calls.hangupCall();
    await vi.advanceTimersByTimeAsync(0);
    expect(inviter.cancel).toHaveBeenCalled();
    expect(console.error).toHaveBeenCalledWith(
      'Inviter cancel failed, disposing:',
      expect.any(Error),
    );
    expect(inviter.dispose).toHaveBeenCalled();
    expect(history(store)).toEqual([expect.objectContaining({ type: 'outgoing' })]);
    expect(history(store)[0]).not.toHaveProperty('duration');
  });

  it('ends with an outgoing entry when the INVITE cannot be sent', async () => {
    const { store, calls } = setup();
    FakeInviter.nextInviteFailure = new Error('Permission denied');
    calls.makeCall('2002');
    await vi.advanceTimersByTimeAsync(0);
    expect(console.error).toHaveBeenCalledWith(
      'SIP Context: inviter.invite() failed asynchronously:',
      expect.any(Error),
    );
    expect(store.state.callState).toBe('Ended');
    expect(history(store)).toEqual([expect.objectContaining({ type: 'outgoing' })]);
    await vi.advanceTimersByTimeAsync(1200);
    expect(store.state.callState).toBe('Idle');
  });
});

describe('the call timer', () => {
  it('stands still on hold and continues from the same count afterwards', () => {
    const { store, calls, controls } = setup({ mock: true });
    calls.makeCall('2002');
    vi.advanceTimersByTime(2000 + 5000);
    expect(store.state.callDuration).toBe(5);
    controls.toggleHold();
    expect(store.state.callState).toBe('Held');
    vi.advanceTimersByTime(10_000);
    expect(store.state.callDuration).toBe(5);
    controls.toggleHold();
    vi.advanceTimersByTime(2000);
    expect(store.state.callDuration).toBe(7);
    calls.hangupCall();
    vi.advanceTimersByTime(1000);
    expect(store.state.callDuration).toBe(7);
    expect(history(store)[0].duration).toBe(7);
  });

  it('returns to Idle 1200 ms after the end with every per-call value reset', () => {
    const { store, calls, controls, routeAudioOutput } = setup({ mock: true });
    calls.makeCall('2002');
    vi.advanceTimersByTime(4000);
    controls.toggleMute();
    controls.toggleSpeaker();
    controls.toggleHold();
    store.update({ callNotes: 'notes' });
    routeAudioOutput.mockClear();
    calls.hangupCall();
    vi.advanceTimersByTime(1199);
    expect(store.state).toMatchObject({ callState: 'Ended', callDuration: 2, isMuted: true });
    vi.advanceTimersByTime(1);
    expect(store.state).toMatchObject({
      callState: 'Idle',
      callerName: '',
      callerNumber: '',
      callDuration: 0,
      callNotes: '',
      isMuted: false,
      isOnSpeaker: false,
      isOnHold: false,
    });
    expect(routeAudioOutput).toHaveBeenCalledWith(false);
  });
});

describe('a finished call', () => {
  // A pending timer of a call holds its session, and with it the peer connection, the media
  // streams and their listeners, for as long as it waits.
  it.each<[string, (calls: CallLines, ring: (user: string) => FakeInvitation) => Promise<void>]>([
    [
      'hung up here once answered',
      async (calls) => {
        await answeredCall(calls, 2000);
        calls.hangupCall();
      },
    ],
    [
      'hung up by the far end once answered',
      async (calls) => {
        const { inviter } = await answeredCall(calls, 2000);
        inviter.moveTo(SessionState.Terminated);
      },
    ],
    [
      'called off before the answer',
      async (calls) => {
        calls.makeCall('2002');
        await vi.advanceTimersByTimeAsync(0);
        calls.hangupCall();
      },
    ],
    [
      'taken here and hung up',
      async (calls, ring) => {
        ring('2002').withMedia();
        calls.answerCall();
        await vi.advanceTimersByTimeAsync(2000);
        calls.hangupCall();
      },
    ],
  ])('%s: leaves no timer once Idle', async (_case, call) => {
    const { store, calls, ring } = setup();
    await call(calls, ring);
    await vi.advanceTimersByTimeAsync(1200);
    expect(store.state.callState).toBe('Idle');
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('receiving a call', () => {
  it('names the caller by the normalized number and falls back to fixed names', () => {
    const { store, ring } = setup();
    ring('8801711000111');
    expect(store.state).toMatchObject({
      callState: 'Incoming',
      callerNumber: '8801711000111',
      callerName: 'Rahim Uddin',
    });
    const cases: [string | undefined, string, string][] = [
      ['7777', '7777', 'Incoming Caller'],
      [undefined, 'Unknown', 'Incoming Caller'],
    ];
    for (const [user, number, name] of cases) {
      store.update({ callState: 'Idle' });
      ring(user);
      expect(store.state).toMatchObject({ callerNumber: number, callerName: name });
    }
  });

  it('declines with one missed entry; the invitation ending adds none', async () => {
    const { store, calls, ring } = setup();
    const invitation = ring('2002');
    calls.hangupCall();
    await vi.advanceTimersByTimeAsync(0);
    expect(invitation.reject).toHaveBeenCalledWith();
    expect(invitation.state).toBe(SessionState.Terminated);
    expect(history(store)).toEqual([
      expect.objectContaining({ name: 'Desk', number: '2002', type: 'missed' }),
    ]);
  });

  it('records a caller who gives up as missed', () => {
    const { store, ring } = setup();
    ring('7777').moveTo(SessionState.Terminated);
    expect(store.state.callState).toBe('Ended');
    expect(history(store)).toEqual([
      expect.objectContaining({ name: 'Incoming Caller', number: '7777', type: 'missed' }),
    ]);
    vi.advanceTimersByTime(1200);
    expect(store.state.callState).toBe('Idle');
  });

  it('answers once, even when answer is tapped twice', async () => {
    const { store, calls, ring } = setup();
    const invitation = ring('2002');
    invitation.accept.mockImplementationOnce(() => new Promise(() => undefined));
    calls.answerCall();
    calls.answerCall();
    expect(store.state.callState).toBe('Active');
    expect(invitation.accept).toHaveBeenCalledTimes(1);
    expect(invitation.accept).toHaveBeenCalledWith({
      sessionDescriptionHandlerOptions: {
        constraints: CALL_MEDIA,
        iceGatheringTimeout: 150,
      },
    });
    expect(console.log).toHaveBeenCalledWith('SIP Context: Already answering this invitation.');
  });

  it.each([
    [
      'later',
      (invitation: FakeInvitation) => invitation.accept.mockRejectedValueOnce(new Error('gone')),
    ],
    [
      'at once',
      (invitation: FakeInvitation) =>
        invitation.accept.mockImplementationOnce(() => {
          throw new Error('Invalid session state');
        }),
    ],
  ])('ends without throwing when the answer is refused %s', async (_when, refuse) => {
    const { store, calls, ring } = setup();
    refuse(ring('2002'));
    expect(() => calls.answerCall()).not.toThrow();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.state.callState).toBe('Ended');
    expect(console.error).toHaveBeenCalledWith(
      'Failed to answer incoming invitation:',
      expect.any(Error),
    );
    vi.advanceTimersByTime(1200);
    expect(store.state.callState).toBe('Idle');
  });

  it('turns a second caller away with 486 while the first call goes on', async () => {
    const { store, calls, ring } = setup();
    const first = ring('2002');
    calls.answerCall();
    await vi.advanceTimersByTimeAsync(2000);
    const second = ring('01711000111');
    expect(second.reject).toHaveBeenCalledWith({ statusCode: 486 });
    expect(store.state).toMatchObject({ callState: 'Active', callerNumber: '2002' });
    expect(calls.currentSession).toBe(first);
    expect(history(store)).toEqual([
      expect.objectContaining({ name: 'Rahim Uddin', number: '01711000111', type: 'missed' }),
    ]);
    first.moveTo(SessionState.Terminated);
    expect(history(store)[0]).toMatchObject({ number: '2002', type: 'incoming', duration: 2 });
  });

  it('keeps a new call from being reset by the Idle timer or late events of the one before', () => {
    const { store, calls, ring } = setup();
    const first = ring('2002');
    calls.answerCall();
    vi.advanceTimersByTime(3000);
    calls.hangupCall();
    vi.advanceTimersByTime(600);
    ring('7777');
    first.moveTo(SessionState.Terminated);
    vi.advanceTimersByTime(2000);
    expect(store.state).toMatchObject({ callState: 'Incoming', callerNumber: '7777' });
    expect(history(store)).toHaveLength(1);
  });

  it('plays the far end through the remote-audio element when a track arrives', () => {
    const { ring, audio, played } = setup();
    const invitation = ring('2002');
    const peer = new FakePeer();
    invitation.withMedia(peer);
    invitation.delegate?.onSessionDescriptionHandler?.(
      invitation.sessionDescriptionHandler as never,
      false,
    );
    const stream = new FakeMediaStream();
    invitation.sessionDescriptionHandler?.peerConnectionDelegate?.ontrack?.({
      track: {},
      streams: [stream],
    });
    vi.advanceTimersByTime(0);
    expect(audio.srcObject).toBe(stream);
    expect(played).toHaveBeenCalled();
    expect(console.log).toHaveBeenCalledWith(
      'setupAudioStream: Assigned remote stream directly to audio element',
    );
  });
});

describe('simulated incoming call', () => {
  it('rings without SIP and can be answered and hung up in mock mode', () => {
    const { store, calls } = setup({ mock: true });
    calls.simulateIncomingCall();
    expect(store.state).toMatchObject({
      callState: 'Incoming',
      callerNumber: '101',
      callerName: 'TalveraPBX Support (Simulated)',
    });
    calls.answerCall();
    vi.advanceTimersByTime(1000);
    calls.hangupCall();
    expect(history(store)[0]).toMatchObject({
      number: '101',
      name: 'TalveraPBX Support (Simulated)',
      type: 'incoming',
      duration: 1,
    });
  });
});

describe('raising the window for a ringing call', () => {
  function fakeHost(failing?: string) {
    const operations: string[] = [];
    const op =
      (name: string) =>
      async (...args: unknown[]) => {
        operations.push(args.length ? `${name}(${args.join()})` : name);
        if (name === failing) throw 'window operation failed';
      };
    window.__TALVERA_HOST__ = {
      kind: 'desktop',
      core: { invoke: async () => null },
      window: {
        getCurrent: () => ({
          label: 'main',
          show: op('show'),
          unminimize: op('unminimize'),
          setFocus: op('setFocus'),
          setAlwaysOnTop: op('setAlwaysOnTop'),
        }),
      },
    };
    return operations;
  }

  it('unminimizes, shows, pins on top, focuses, and unpins 1.5 s later', async () => {
    const operations = fakeHost();
    const { calls } = setup();
    await calls.bringWindowToFront();
    expect(operations).toEqual(['unminimize', 'show', 'setAlwaysOnTop(true)', 'setFocus']);
    await vi.advanceTimersByTimeAsync(1499);
    expect(operations).toHaveLength(4);
    await vi.advanceTimersByTimeAsync(1);
    expect(operations[4]).toBe('setAlwaysOnTop(false)');
  });

  it('falls back to show and focus when a step fails', async () => {
    const operations = fakeHost('setAlwaysOnTop');
    const { calls } = setup();
    await calls.bringWindowToFront();
    expect(operations).toEqual(['unminimize', 'show', 'setAlwaysOnTop(true)', 'show', 'setFocus']);
  });

  it('does nothing in a plain browser', async () => {
    const { calls } = setup();
    await expect(calls.bringWindowToFront()).resolves.toBeUndefined();
    expect(console.log).not.toHaveBeenCalled();
  });
});

/** An outgoing call to 2002, answered with media and talked for `talkedMs`; invite() calls reset. */
async function answeredCall(calls: CallLines, talkedMs = 0) {
  calls.makeCall('2002');
  await vi.advanceTimersByTimeAsync(0);
  const inviter = lastInviter();
  const peer = inviter.withMedia();
  inviter.moveTo(SessionState.Established);
  inviter.invite.mockClear();
  vi.advanceTimersByTime(talkedMs);
  return { inviter, peer };
}

describe('calls that end by themselves', () => {
  const talking = (calls: CallLines) => answeredCall(calls, 3000);

  it.each<[string, (peer: FakePeer) => void, number, CallEndReason | null]>([
    ['ICE fails', (peer) => peer.moveTo('failed'), 0, 'connection lost'],
    [
      'media stay disconnected',
      (peer) => peer.moveTo('disconnected'),
      MEDIA_GRACE_MS,
      'connection lost',
    ],
    ['the far end closes its DTLS side', (peer) => peer.transport.moveTo('closed'), 0, null],
    ['DTLS fails', (peer) => peer.transport.moveTo('failed'), 0, 'connection lost'],
  ])(
    'when %s: a BYE, one entry with the talk time, Ended then Idle',
    async (_case, fault, after, reason) => {
      const { store, calls } = setup();
      const { inviter, peer } = await talking(calls);
      fault(peer);
      if (after) {
        vi.advanceTimersByTime(after - 1);
        expect(store.state.callState).toBe('Active');
        vi.advanceTimersByTime(1);
      }
      expect(store.state).toMatchObject({ callState: 'Ended', callEndReason: reason });
      expect(inviter.bye).toHaveBeenCalledTimes(1);
      expect(history(store)).toEqual([
        // The call went on, and was counted, through the grace period.
        expect.objectContaining({ number: '2002', type: 'outgoing', duration: 3 + after / 1000 }),
      ]);
      vi.advanceTimersByTime(1200);
      expect(store.state).toMatchObject({ callState: 'Idle', callEndReason: null });
      peer.moveTo('failed');
      expect(history(store)).toHaveLength(1);
    },
  );

  it('forgives a disconnection that heals within the grace period, each time anew', async () => {
    const { store, calls } = setup();
    const { peer } = await talking(calls);
    peer.moveTo('disconnected');
    vi.advanceTimersByTime(MEDIA_GRACE_MS - 100);
    peer.moveTo('connected');
    vi.advanceTimersByTime(MEDIA_GRACE_MS * 2);
    expect(store.state.callState).toBe('Active');
    peer.moveTo('disconnected');
    vi.advanceTimersByTime(MEDIA_GRACE_MS);
    expect(store.state.callState).toBe('Ended');
  });

  it('stops watching media once the user hung up', async () => {
    const { store, calls } = setup();
    const { inviter, peer } = await talking(calls);
    calls.hangupCall();
    peer.transport.moveTo('closed');
    expect(store.state.callEndReason).toBeNull();
    expect(inviter.bye).toHaveBeenCalledTimes(1);
  });

  it('gives up an outgoing call with no final answer after 90 s, not before', async () => {
    const { store, calls } = setup();
    calls.makeCall('2002');
    await vi.advanceTimersByTimeAsync(ANSWER_LIMIT_MS - 1);
    expect(store.state.callState).toBe('Calling');
    await vi.advanceTimersByTimeAsync(1);
    expect(store.state).toMatchObject({ callState: 'Ended', callEndReason: 'unavailable' });
    expect(lastInviter().cancel).toHaveBeenCalled();
    expect(history(store)).toEqual([expect.objectContaining({ type: 'outgoing' })]);

    vi.advanceTimersByTime(1200);
    const { inviter } = await talking(calls);
    await vi.advanceTimersByTimeAsync(ANSWER_LIMIT_MS);
    expect(store.state.callState).toBe('Active');
    expect(inviter.cancel).not.toHaveBeenCalled();
  });

  it('ends a ringing call whose connection dropped, and lets the media of a cancel that cannot be answered go', async () => {
    const { store, calls, ring } = setup();
    calls.makeCall('2002');
    await vi.advanceTimersByTimeAsync(0);
    const inviter = lastInviter();
    // The CANCEL goes nowhere: the session would wait for its answer for ever.
    inviter.cancel.mockImplementationOnce(async () => inviter.moveTo(SessionState.Terminating));
    calls.onConnectionLost();
    expect(store.state).toMatchObject({ callState: 'Ended', callEndReason: 'connection lost' });
    expect(inviter.dispose).toHaveBeenCalled();
    vi.advanceTimersByTime(1200);

    const invitation = ring('2003');
    calls.onConnectionLost();
    expect(invitation.reject).toHaveBeenCalled();
    expect(store.state).toMatchObject({ callState: 'Ended', callEndReason: 'connection lost' });
    expect(history(store).map((entry) => [entry.number, entry.type])).toEqual([
      ['2003', 'missed'],
      ['2002', 'outgoing'],
    ]);
  });

  it('lets an answered call ride out the drop', async () => {
    const { store, calls } = setup();
    const { inviter } = await talking(calls);
    calls.onConnectionLost();
    expect(store.state.callState).toBe('Active');
    expect(inviter.bye).not.toHaveBeenCalled();
  });
});

describe('the reason a call did not happen', () => {
  it.each<[number, boolean, CallEndReason | null]>([
    [486, true, 'busy'],
    [600, false, 'busy'],
    [603, true, 'declined'],
    [480, true, 'declined'],
    [480, false, 'unavailable'],
    [404, false, 'not found'],
    [484, false, 'not found'],
    [408, true, 'unavailable'],
    [503, false, 'unavailable'],
    [487, true, null],
    [500, false, null],
  ])('%i after ringing %s shows %s', async (statusCode, rang, reason) => {
    const { store, calls } = setup();
    calls.makeCall('2002');
    await vi.advanceTimersByTimeAsync(0);
    const inviter = lastInviter();
    const { requestDelegate } = inviter.invite.mock.calls[0][0] as InviteOptions;
    requestDelegate.onProgress({ message: { statusCode: 100 } });
    if (rang) requestDelegate.onProgress({ message: { statusCode: 180 } });
    inviter.moveTo(SessionState.Terminated);
    requestDelegate.onReject({ message: { statusCode } });
    expect(store.state).toMatchObject({ callState: 'Ended', callEndReason: reason });
    expect(history(store)).toHaveLength(1);
  });

  it('a new call starts without the reason of the one before', async () => {
    const { store, calls } = setup();
    calls.makeCall('2002');
    await vi.advanceTimersByTimeAsync(0);
    lastInviter().moveTo(SessionState.Terminated);
    (lastInviter().invite.mock.calls[0][0] as InviteOptions).requestDelegate.onReject({
      message: { statusCode: 486 },
    });
    calls.makeCall('2003');
    expect(store.state).toMatchObject({ callState: 'Calling', callEndReason: null });
  });
});

describe('the far end holding the call', () => {
  const offer = (direction: string) =>
    `v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\na=${direction}\r\n`;

  it('shows while its offers are sendonly or inactive, and not for a re-INVITE it refused', async () => {
    const { store, ring, calls } = setup();
    const invitation = ring('2002');
    invitation.withMedia();
    calls.answerCall();
    await vi.advanceTimersByTimeAsync(0);
    const reinvite = (direction: string, statusCode = 200) =>
      invitation.delegate?.onInvite?.({ body: offer(direction) } as never, '', statusCode);
    reinvite('sendonly');
    expect(store.state).toMatchObject({ isHeldByFarEnd: true, callState: 'Active' });
    reinvite('sendrecv');
    expect(store.state.isHeldByFarEnd).toBe(false);
    reinvite('inactive', 488);
    expect(store.state.isHeldByFarEnd).toBe(false);
    reinvite('inactive');
    expect(store.state.isHeldByFarEnd).toBe(true);
    calls.hangupCall();
    vi.advanceTimersByTime(1200);
    expect(store.state.isHeldByFarEnd).toBe(false);
  });
});

describe('refreshing a call after a reconnect', () => {
  const refreshes = (inviter: FakeInviter) =>
    inviter.invite.mock.calls.map((call) => call[0] as InviteOptions);

  it.each<[RTCPeerConnectionState, boolean]>([
    ['connected', false],
    ['disconnected', true],
  ])('sends a re-INVITE; media %s restart ICE: %s', async (media, iceRestart) => {
    const { calls } = setup();
    const { inviter, peer } = await answeredCall(calls);
    peer.connectionState = media;
    calls.onReconnected();
    expect(refreshes(inviter)).toEqual([
      expect.objectContaining({
        sessionDescriptionHandlerOptions: expect.objectContaining({
          constraints: CALL_MEDIA,
          offerOptions: { iceRestart },
        }),
      }),
    ]);
  });

  it('leaves a phone without an answered call alone', async () => {
    const { calls, ring } = setup();
    calls.onReconnected();
    const invitation = ring('2002');
    calls.onReconnected();
    expect(invitation.invite).not.toHaveBeenCalled();
  });

  it.each([491, 488, 500])(
    'takes back an offer refused with %i at once and tries once more',
    async (statusCode) => {
      const { calls, store } = setup();
      const { inviter, peer } = await answeredCall(calls);
      calls.onReconnected();
      peer.signalingState = 'have-local-offer';
      refreshes(inviter)[0].requestDelegate.onReject({ message: { statusCode } });
      expect(peer.setLocalDescription).toHaveBeenCalledWith({ type: 'rollback' });
      // The caller waits at least 2.1 s.
      await vi.advanceTimersByTimeAsync(2099);
      expect(inviter.invite).toHaveBeenCalledTimes(1);
      await vi.advanceTimersByTimeAsync(1901);
      expect(inviter.invite).toHaveBeenCalledTimes(2);
      refreshes(inviter)[1].requestDelegate.onReject({ message: { statusCode } });
      await vi.advanceTimersByTimeAsync(10_000);
      expect(inviter.invite).toHaveBeenCalledTimes(2);
      expect(store.state.callState).toBe('Active');
    },
  );

  it('tries once more when the re-INVITE cannot be sent now', async () => {
    const { calls } = setup();
    const { inviter } = await answeredCall(calls);
    inviter.invite.mockRejectedValueOnce(
      new Error('There is an ongoing re-INVITE server transaction.'),
    );
    calls.onReconnected();
    await vi.advanceTimersByTimeAsync(4000);
    expect(inviter.invite).toHaveBeenCalledTimes(2);
  });

  it('ends the call when the far end no longer knows the dialog', async () => {
    const { calls, store } = setup();
    const { inviter } = await answeredCall(calls);
    calls.onReconnected();
    refreshes(inviter)[0].requestDelegate.onReject({ message: { statusCode: 481 } });
    expect(store.state).toMatchObject({ callState: 'Ended', callEndReason: 'connection lost' });
    expect(history(store)).toHaveLength(1);
  });
});
