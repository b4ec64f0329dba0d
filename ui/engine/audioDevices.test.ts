import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Session } from 'sip.js';
import { AudioDevices, findDevice, lostDeviceNotice } from './audioDevices';
import { createCallDevices, sessionMicrophone } from './callDevices';
import { makeStore } from './callFakes';

const device = (kind: MediaDeviceKind, deviceId: string, label: string) =>
  ({ kind, deviceId, label, groupId: '' }) as MediaDeviceInfo;

const HEADSET_MIC = device('audioinput', 'hs-mic', 'USB Headset Microphone');
const HEADSET_OUT = device('audiooutput', 'hs-out', 'USB Headset');
const DEFAULTS = [
  device('audioinput', 'default', 'Default'),
  device('audiooutput', 'default', 'Default'),
];

/** The system's devices, which a test plugs in and pulls out. */
class FakeMediaDevices extends EventTarget {
  present: MediaDeviceInfo[] = [...DEFAULTS, HEADSET_MIC, HEADSET_OUT];
  enumerateDevices = vi.fn(async () => [...this.present]);
  unplug(id: string) {
    this.present = this.present.filter((d) => d.deviceId !== id);
  }
}

class FakeTrack extends EventTarget {
  readonly kind = 'audio';
  enabled = true;
  stop = vi.fn();
  constructor(readonly constraints: MediaTrackConstraints) {
    super();
  }
}

/** A call's media handler: one audio sender whose track can be replaced, and its local stream. */
function callMedia(track: FakeTrack) {
  const sender = {
    track: track as unknown as MediaStreamTrack,
    replaceTrack: vi.fn(async (next: MediaStreamTrack) => {
      sender.track = next;
    }),
  };
  const localTracks = [track as unknown];
  const handler = {
    peerConnection: { getSenders: () => [sender] },
    localMediaStream: {
      getAudioTracks: () => localTracks,
      removeTrack: (t: unknown) => localTracks.splice(localTracks.indexOf(t), 1),
      addTrack: (t: unknown) => localTracks.push(t),
    },
  };
  return { sender, session: { sessionDescriptionHandler: handler } as unknown as Session };
}

function setup() {
  const media = new FakeMediaDevices();
  const store = makeStore({ callState: 'Idle' });
  const notices: string[] = [];
  const devices = new AudioDevices(
    (notice) => notices.push(notice),
    () => media as unknown as MediaDevices,
  );
  const opened: FakeTrack[] = [];
  const getUserMedia = vi.fn(async (constraints: MediaStreamConstraints) => {
    const track = new FakeTrack(constraints.audio as MediaTrackConstraints);
    opened.push(track);
    return { getAudioTracks: () => [track] } as unknown as MediaStream;
  });
  /** The calls' sessions, the current one first; one per `startCall`. */
  const sessions: Session[] = [];
  const audio = { setSinkId: vi.fn(async () => undefined) } as unknown as HTMLAudioElement;
  const call = createCallDevices({
    store,
    devices,
    microphones: () => sessions.flatMap((each) => sessionMicrophone(each) ?? []),
    remoteAudio: () => audio,
    mockMode: () => false,
    getUserMedia,
  });
  /** The call's microphone opened through the media factory, as the library does. */
  const startCall = async () => {
    store.update({ callState: 'Active' });
    await call.mediaStreamFactory({ audio: true }, undefined as never);
    const media = callMedia(opened.at(-1)!);
    sessions.push(media.session);
    return media;
  };
  return { media, store, devices, notices, opened, audio, call, startCall };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('findDevice', () => {
  const devices = [...DEFAULTS, HEADSET_MIC, device('audioinput', 'new-id', 'Desk Mic')];
  it.each([
    ['the same id', { id: 'hs-mic', label: 'Renamed' }, 'hs-mic'],
    ['the same label when the id changed', { id: 'old-id', label: 'Desk Mic' }, 'new-id'],
    ['nothing for a device that is not there', { id: 'gone', label: 'Gone' }, undefined],
    ['nothing for the default alias', { id: 'default', label: 'Default' }, undefined],
    ['nothing for an empty label', { id: 'x', label: '' }, undefined],
    ['nothing for no choice', null, undefined],
  ])('finds %s', (_, choice, found) => {
    expect(findDevice(devices, 'audioinput', choice)?.deviceId).toBe(found);
  });

  it('matches only devices of the kind asked for', () => {
    expect(
      findDevice([HEADSET_OUT], 'audioinput', { id: 'hs-out', label: 'USB Headset' }),
    ).toBeUndefined();
  });
});

describe('listing', () => {
  it('waits for the first use: start lists nothing, and changes are followed from the first listing until dispose', async () => {
    const { media, devices } = setup();
    devices.start();
    media.dispatchEvent(new Event('devicechange'));
    expect(media.enumerateDevices).not.toHaveBeenCalled();

    await devices.refresh();
    media.unplug('hs-mic');
    media.dispatchEvent(new Event('devicechange'));
    await vi.waitFor(() => expect(devices.state.microphones).toEqual([]));
    expect(media.enumerateDevices).toHaveBeenCalledTimes(2);

    devices.dispose();
    media.dispatchEvent(new Event('devicechange'));
    expect(media.enumerateDevices).toHaveBeenCalledTimes(2);
  });
});

describe('chosen devices', () => {
  it('are stored by id and label, listed without the aliases, and restored by a new engine', async () => {
    const { devices } = setup();
    await devices.refresh();
    expect(devices.state.microphones).toEqual([{ id: 'hs-mic', label: 'USB Headset Microphone' }]);
    expect(devices.choose('ringer', { id: 'hs-out', label: 'USB Headset' })).toBe(true);
    expect(JSON.parse(localStorage.getItem('sip_ringer')!)).toEqual({
      id: 'hs-out',
      label: 'USB Headset',
    });
    expect(new AudioDevices(() => undefined).state.chosen.ringer?.label).toBe('USB Headset');
    expect(devices.choose('ringer', null)).toBe(true);
    expect(localStorage.getItem('sip_ringer')).toBeNull();
  });

  it('open the chosen microphone with the headset switches, and the default when it is absent', async () => {
    const { devices, call, media, opened } = setup();
    devices.choose('microphone', { id: 'hs-mic', label: 'USB Headset Microphone' });
    devices.setProcessing('echoCancellation', false);
    await call.mediaStreamFactory({ audio: true }, undefined as never);
    expect(opened[0].constraints).toEqual({
      echoCancellation: false,
      noiseSuppression: true,
      autoGainControl: false,
      deviceId: { ideal: 'hs-mic' },
    });
    media.unplug('hs-mic');
    await call.mediaStreamFactory({ audio: true }, undefined as never);
    expect(opened[1].constraints).not.toHaveProperty('deviceId');
  });
});

describe('a chosen device that goes during a call', () => {
  it('gives the call a default microphone track in place, muted as before, tells the user once, and is used again from the next call', async () => {
    const { devices, media, notices, startCall, opened, store, call } = setup();
    devices.choose('microphone', { id: 'hs-mic', label: 'USB Headset Microphone' });
    const { sender } = await startCall();
    opened[0].enabled = false; // muted

    media.unplug('hs-mic');
    await vi.advanceTimersByTimeAsync(2000);
    expect(sender.replaceTrack).toHaveBeenCalledOnce();
    const replacement = sender.track as unknown as FakeTrack;
    expect(replacement.constraints).not.toHaveProperty('deviceId');
    expect(replacement.enabled).toBe(false);
    expect(opened[0].stop).toHaveBeenCalled();
    expect(notices).toEqual([lostDeviceNotice('microphone', 'USB Headset Microphone')]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(notices).toHaveLength(1);

    media.present.push(HEADSET_MIC);
    await vi.advanceTimersByTimeAsync(2000);
    expect(sender.replaceTrack).toHaveBeenCalledOnce(); // not back mid-call
    store.update({ callState: 'Idle' });
    await call.mediaStreamFactory({ audio: true }, undefined as never);
    expect(opened.at(-1)!.constraints.deviceId).toEqual({ ideal: 'hs-mic' });
  });

  it('moves the call audio and the ringtone to the default output', async () => {
    const { devices, media, notices, audio, startCall, call } = setup();
    devices.choose('speaker', { id: 'hs-out', label: 'USB Headset' });
    devices.choose('ringer', { id: 'hs-out', label: 'USB Headset' });
    const ringtone = { setSinkId: vi.fn(async () => undefined) } as unknown as HTMLAudioElement;
    await call.ringer.route(ringtone);
    await startCall();
    await vi.advanceTimersByTimeAsync(0);
    expect(audio.setSinkId).toHaveBeenLastCalledWith('hs-out');
    expect(ringtone.setSinkId).toHaveBeenLastCalledWith('hs-out');

    media.unplug('hs-out');
    await vi.advanceTimersByTimeAsync(2000);
    expect(audio.setSinkId).toHaveBeenLastCalledWith('');
    expect(ringtone.setSinkId).toHaveBeenLastCalledWith('');
    expect(notices.sort()).toEqual([
      lostDeviceNotice('ringer', 'USB Headset'),
      lostDeviceNotice('speaker', 'USB Headset'),
    ]);
  });

  it('is not watched once the call is over', async () => {
    const { devices, media, notices, startCall, store } = setup();
    devices.choose('microphone', { id: 'hs-mic', label: 'USB Headset Microphone' });
    await startCall();
    store.update({ callState: 'Idle' });
    media.enumerateDevices.mockClear();
    media.unplug('hs-mic');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(media.enumerateDevices).not.toHaveBeenCalled();
    expect(notices).toEqual([]);
  });
});

describe('a headset switch changed during a call', () => {
  it('replaces the microphone track with one of the new processing, without renegotiation', async () => {
    const { devices, startCall } = setup();
    const { sender } = await startCall();
    devices.setProcessing('noiseSuppression', false);
    await vi.advanceTimersByTimeAsync(0);
    expect(sender.replaceTrack).toHaveBeenCalledOnce();
    expect((sender.track as unknown as FakeTrack).constraints.noiseSuppression).toBe(false);
    expect(localStorage.getItem('sip_noise_suppression')).toBe('false');
  });
});

describe('another device chosen during a call', () => {
  it('sends the chosen microphone in place of the old one, muted as before', async () => {
    const { devices, startCall, opened } = setup();
    const { sender } = await startCall();
    opened[0].enabled = false; // muted
    devices.choose('microphone', { id: 'hs-mic', label: 'USB Headset Microphone' });
    await vi.advanceTimersByTimeAsync(0);
    expect(sender.replaceTrack).toHaveBeenCalledOnce();
    const replacement = sender.track as unknown as FakeTrack;
    expect(replacement.constraints.deviceId).toEqual({ ideal: 'hs-mic' });
    expect(replacement.enabled).toBe(false);
    expect(opened[0].stop).toHaveBeenCalled();
  });

  it('gives every call the new microphone, the held one kept silent', async () => {
    const { devices, startCall, opened } = setup();
    const current = await startCall();
    const held = await startCall();
    opened[1].enabled = false;
    devices.choose('microphone', { id: 'hs-mic', label: 'USB Headset Microphone' });
    await vi.advanceTimersByTimeAsync(0);
    const sent = [current, held].map(({ sender }) => sender.track as unknown as FakeTrack);
    expect(sent.map((track) => [track.constraints.deviceId, track.enabled])).toEqual([
      [{ ideal: 'hs-mic' }, true],
      [{ ideal: 'hs-mic' }, false],
    ]);
    expect(opened.slice(0, 2).map((track) => track.stop.mock.calls.length)).toEqual([1, 1]);
  });

  it('replaces one track at a time, so quick changes end on the last choice with no track left open', async () => {
    const { devices, startCall, opened } = setup();
    const { sender } = await startCall();
    devices.choose('microphone', { id: 'hs-mic', label: 'USB Headset Microphone' });
    devices.setProcessing('echoCancellation', false);
    await vi.advanceTimersByTimeAsync(0);
    expect(sender.replaceTrack).toHaveBeenCalledTimes(2);
    expect((sender.track as unknown as FakeTrack).constraints).toMatchObject({
      echoCancellation: false,
      deviceId: { ideal: 'hs-mic' },
    });
    expect(opened.filter((track) => track.stop.mock.calls.length === 0)).toEqual([sender.track]);
  });

  it.each([
    ['moves the far end to the chosen speaker at once', false, ['hs-out']],
    ['leaves speakerphone on the loudspeaker', true, []],
  ])('%s', async (_, isOnSpeaker, moves) => {
    const { devices, startCall, audio, store } = setup();
    await startCall();
    await vi.advanceTimersByTimeAsync(0);
    vi.mocked(audio.setSinkId).mockClear();
    const farEnd = {} as MediaStream;
    audio.srcObject = farEnd;
    store.update({ isOnSpeaker });
    devices.choose('speaker', { id: 'hs-out', label: 'USB Headset' });
    await vi.advanceTimersByTimeAsync(0);
    expect(vi.mocked(audio.setSinkId).mock.calls.flat()).toEqual(moves);
    expect(audio.srcObject).toBe(farEnd); // still heard
  });

  it('tells the user when the speaker refuses the call', async () => {
    const { devices, startCall, audio, store } = setup();
    await startCall();
    await vi.advanceTimersByTimeAsync(0);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.mocked(audio.setSinkId).mockRejectedValueOnce(new DOMException('busy', 'AbortError'));
    devices.choose('speaker', { id: 'hs-out', label: 'USB Headset' });
    await vi.advanceTimersByTimeAsync(0);
    expect(store.state.alertMessage).toMatch(/could not be moved to the speaker: AbortError: busy/);
  });

  it.each([
    ["the remote element's output, speakerphone included", 'loudspeaker', 'loudspeaker'],
    ['the chosen speaker where the element does not say', undefined, 'hs-out'],
  ])('hears the call (and its waiting tone) on %s', async (_, sinkId, heardOn) => {
    const { devices, audio, call } = setup();
    Object.assign(audio, { sinkId });
    devices.choose('speaker', { id: 'hs-out', label: 'USB Headset' });
    expect(await call.callHeardOn()).toBe(heardOn);
  });

  it('changes nothing between calls', async () => {
    const { devices, audio, opened } = setup();
    devices.choose('microphone', { id: 'hs-mic', label: 'USB Headset Microphone' });
    devices.choose('speaker', { id: 'hs-out', label: 'USB Headset' });
    await vi.advanceTimersByTimeAsync(0);
    expect(opened).toHaveLength(0);
    expect(audio.setSinkId).not.toHaveBeenCalled();
  });
});
