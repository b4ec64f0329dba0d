import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Session, Web } from 'sip.js';
import { chooseSpeakerOutput, createCallControls } from './callControls';
import { FakeHandler, FakePeer, FakeSession, makeStore } from './callFakes';

const output = (label: string, deviceId: string) =>
  ({ kind: 'audiooutput', label, deviceId, groupId: '' }) as MediaDeviceInfo;

function setup(options: { mock?: boolean; withSession?: boolean } = {}) {
  const store = makeStore({ callState: 'Active' });
  const session = new FakeSession();
  const peer = session.withMedia();
  const audio = document.createElement('audio');
  const playLocalDtmfTone = vi.fn();
  const controls = createCallControls({
    store,
    mockMode: () => options.mock ?? false,
    currentSession: () =>
      options.withSession === false ? undefined : (session as unknown as Session),
    remoteAudio: () => audio,
    playLocalDtmfTone,
  });
  return { store, session, peer, audio, controls, playLocalDtmfTone };
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => vi.restoreAllMocks());

describe('chooseSpeakerOutput', () => {
  it.each([
    [
      'a headset on a Realtek chip loses to the built-in speakers',
      [
        output('Default', 'default'),
        output('Headset Earphone (Realtek Audio)', 'hs'),
        output('Built-in Speakers', 'spk'),
      ],
      'spk',
    ],
    [
      'labels hidden before media permission: the first that is not "default"',
      [output('', 'default'), output('', 'a1'), output('', 'a2')],
      'a1',
    ],
    [
      'no keyword anywhere: the first that is not "default"',
      [output('Default - HDMI', 'default'), output('HDMI 2', 'hdmi2')],
      'hdmi2',
    ],
    ['only the default alias: that one', [output('Headphones', 'default')], 'default'],
    [
      'excluded words win over loudspeaker words',
      [output('USB Headphones speaker', 'usb'), output('Conexant SmartAudio', 'cx')],
      'cx',
    ],
  ])('%s', (_case, outputs, chosen) => {
    expect(chooseSpeakerOutput(outputs)?.deviceId).toBe(chosen);
  });

  it('chooses nothing when there is no output', () => {
    expect(chooseSpeakerOutput([])).toBeUndefined();
  });
});

describe('mute and hold', () => {
  it.each([
    ['nothing pressed', [], true],
    ['mute', ['toggleMute'], false],
    ['hold', ['toggleHold'], false],
    ['mute pressed twice', ['toggleMute', 'toggleMute'], true],
  ] as const)(
    '%s before the microphone opened decides its track when it arrives',
    (_, presses, enabled) => {
      const { controls } = setup();
      const handler = new FakeHandler();
      controls.followLocalTracks(handler as unknown as Web.SessionDescriptionHandler);
      controls.followLocalTracks(handler as unknown as Web.SessionDescriptionHandler);
      for (const press of presses) controls[press]();
      const arrive = (track: { kind: string; enabled: boolean }) =>
        handler.localMediaStream.dispatchEvent(Object.assign(new Event('addtrack'), { track }));
      const microphone = { kind: 'audio', enabled: true };
      const camera = { kind: 'video', enabled: true };
      arrive(microphone);
      arrive(camera);
      expect(microphone.enabled).toBe(enabled);
      expect(camera.enabled).toBe(true);
    },
  );

  it('mute, hold, unhold leaves the microphone off; unmuting while held waits for unhold', () => {
    const { store, peer, controls } = setup();
    controls.toggleMute();
    controls.toggleHold();
    expect(store.state).toMatchObject({ isMuted: true, isOnHold: true, callState: 'Held' });
    controls.toggleHold();
    expect(store.state).toMatchObject({ isMuted: true, isOnHold: false, callState: 'Active' });
    expect(peer.track.enabled).toBe(false);

    controls.toggleHold();
    controls.toggleMute();
    expect(peer.track.enabled).toBe(false);
    controls.toggleHold();
    expect(peer.track.enabled).toBe(true);
    expect(store.state).toMatchObject({ isMuted: false, isOnHold: false, callState: 'Active' });
  });

  it('sets the flags without touching tracks in mock mode or before media exist', () => {
    const { store, peer, controls } = setup({ mock: true });
    controls.toggleMute();
    controls.toggleHold();
    expect(peer.track.enabled).toBe(true);
    expect(store.state).toMatchObject({ isMuted: true, callState: 'Held' });

    const real = setup();
    real.session.sessionDescriptionHandler = undefined;
    real.controls.toggleMute();
    expect(real.store.state.isMuted).toBe(true);
  });
});

describe('sendDtmf', () => {
  it('sends one key as a 100 ms telephone event with a 70 ms gap and sounds it locally', () => {
    const { peer, controls, playLocalDtmfTone } = setup();
    controls.sendDtmf('#');
    expect(playLocalDtmfTone).toHaveBeenCalledWith('#');
    expect(peer.dtmf?.insertDTMF).toHaveBeenCalledWith('#', 100, 70);
  });

  it('in mock mode only sounds the key and logs it as sent', () => {
    const { peer, controls, playLocalDtmfTone } = setup({ mock: true });
    controls.sendDtmf('5');
    expect(playLocalDtmfTone).toHaveBeenCalledWith('5');
    expect(console.log).toHaveBeenCalledWith('SIP Context (Mock): Tone 5 transmitted.');
    expect(peer.dtmf?.insertDTMF).not.toHaveBeenCalled();
  });

  it.each([
    ['no session', { withSession: false }, 'SIP Context: No active call session to send DTMF.'],
    ['no peer connection', {}, 'SIP Context: peerConnection not available on active session.'],
  ])('warns with %s', (_case, options, warning) => {
    const { session, controls, playLocalDtmfTone } = setup(options);
    session.sessionDescriptionHandler = undefined;
    controls.sendDtmf('1');
    expect(console.warn).toHaveBeenCalledWith(warning);
    expect(playLocalDtmfTone).toHaveBeenCalledWith('1');
  });

  it('warns when the sender has no DTMF sender and logs a failing insert', () => {
    const { session, controls } = setup();
    const silent = Object.assign(new FakePeer(), { dtmf: null });
    session.withMedia(silent);
    controls.sendDtmf('1');
    expect(console.warn).toHaveBeenCalledWith(
      'SIP Context: WebRTC DTMFSender not supported on audio track sender.',
    );

    const broken = session.withMedia();
    broken.dtmf?.insertDTMF.mockImplementation(() => {
      throw new DOMException('sender stopped', 'InvalidStateError');
    });
    controls.sendDtmf('2');
    expect(console.error).toHaveBeenCalledWith(
      'SIP Context: Failed to send DTMF tone over WebRTC:',
      expect.anything(),
    );
  });
});

describe('speaker routing', () => {
  function withDevices(devices: MediaDeviceInfo[]) {
    const enumerateDevices = vi.fn(async () => devices);
    vi.stubGlobal('navigator', { mediaDevices: { enumerateDevices } });
    return enumerateDevices;
  }

  afterEach(() => vi.unstubAllGlobals());

  it('moves the far end to the loudspeaker and back to the default output', async () => {
    withDevices([output('Default', 'default'), output('Speakers (Realtek)', 'rt')]);
    const { store, audio, controls } = setup();
    const setSinkId = vi.fn(async (_id: string) => undefined);
    Object.assign(audio, { setSinkId });
    controls.toggleSpeaker();
    expect(store.state.isOnSpeaker).toBe(true);
    await vi.waitFor(() => expect(setSinkId).toHaveBeenCalledWith('rt'));
    controls.toggleSpeaker();
    await vi.waitFor(() => expect(setSinkId).toHaveBeenLastCalledWith(''));
    expect(store.state.isOnSpeaker).toBe(false);
  });

  it('keeps the output where it was when switching fails, and says when it cannot switch', async () => {
    withDevices([output('Speakers', 'spk')]);
    const { audio, controls } = setup();
    await controls.routeAudioOutput(true);
    expect(console.warn).toHaveBeenCalledWith(
      'SIP Context (PC): setSinkId is not supported on this browser/platform.',
    );
    const failure = new DOMException('device gone', 'NotFoundError');
    Object.assign(audio, { setSinkId: vi.fn(async () => Promise.reject(failure)) });
    await controls.routeAudioOutput(true);
    expect(console.error).toHaveBeenCalledWith(
      'SIP Context (PC): Failed to switch audio output device:',
      failure,
    );
    withDevices([output('Microphone', 'mic')].map((d) => ({ ...d, kind: 'audioinput' }) as never));
    await controls.routeAudioOutput(true);
    expect(console.log).toHaveBeenCalledWith('SIP Context (PC): No audio output devices found.');
  });
});
