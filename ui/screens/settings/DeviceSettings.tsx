import { useEffect, useId, useRef, useSyncExternalStore } from 'react';
import { useAppSettings } from '../../bindings/SipContext';
import type { AudioDevices, DeviceOption, DeviceRole } from '../../engine/audioDevices';
import type { VoiceProcessing } from '../../engine/callMedia';
import { watchMicrophoneLevel } from '../../engine/microphoneLevel';
import { usePaneShown } from '../../widgets/PaneContext';
import { SwitchRow } from './SettingsRows';
import './settings.css';

const SYSTEM_DEFAULT = 'System Default';

const CHOOSERS: { role: DeviceRole; label: string; hint: string; testSound: boolean }[] = [
  { role: 'microphone', label: 'Microphone', hint: 'What the other end hears', testSound: false },
  { role: 'speaker', label: 'Speaker', hint: 'Where the call is heard', testSound: true },
  {
    role: 'ringer',
    label: 'Ringer',
    hint: 'Where the ringtone sounds, for example the computer loudspeaker beside a headset',
    testSound: true,
  },
];

const SWITCHES: { key: keyof VoiceProcessing; label: string; hint: string }[] = [
  {
    key: 'echoCancellation',
    label: 'Echo Cancellation',
    hint: 'A headset does not need it: turning it off makes calls cheaper on the computer',
  },
  { key: 'noiseSuppression', label: 'Noise Suppression', hint: 'Quiets steady background noise' },
  {
    key: 'autoGainControl',
    label: 'Automatic Gain',
    hint: 'Evens out a microphone too soft or too loud',
  },
];

function useAudioDevices(): [AudioDevices, AudioDevices['state']] {
  const audio = useAppSettings().audio;
  return [audio, useSyncExternalStore(audio.subscribe, () => audio.state)];
}

/** The devices to offer: the present ones, and a chosen one that is away, marked as such. */
function offered(devices: DeviceOption[], chosen: DeviceOption | null, role: DeviceRole) {
  const named = devices.map((device, i) => ({
    ...device,
    label: device.label || `${role} ${i + 1}`,
  }));
  const present =
    chosen && devices.find((d) => d.id === chosen.id || (chosen.label && d.label === chosen.label));
  if (chosen && !present) named.push({ id: chosen.id, label: `${chosen.label} (not connected)` });
  return { options: named, value: present ? present.id : (chosen?.id ?? '') };
}

function DeviceChooser({ role, label, hint, testSound }: (typeof CHOOSERS)[number]) {
  const [audio, state] = useAudioDevices();
  const id = useId();
  const list = role === 'microphone' ? state.microphones : state.outputs;
  const { options, value } = offered(list, state.chosen[role], role);
  // The one away keeps being the choice when picked again.
  const choose = (deviceId: string) =>
    audio.choose(
      role,
      list.find((option) => option.id === deviceId) ?? (deviceId ? state.chosen[role] : null),
    );
  return (
    <div className="device-row">
      <label className="switch-label" htmlFor={id}>
        {label}
      </label>
      <span id={`${id}-hint`} className="settings-hint">
        {hint}
      </span>
      <div className="device-controls">
        <select
          id={id}
          className="device-select"
          aria-describedby={`${id}-hint`}
          value={value}
          onChange={(event) => choose(event.target.value)}
        >
          <option value="">{SYSTEM_DEFAULT}</option>
          {options.map((option) => (
            <option key={option.id} value={option.id}>
              {option.label}
            </option>
          ))}
        </select>
        {testSound && (
          <button
            type="button"
            className="device-test"
            aria-describedby={id}
            onClick={() => void audio.playTestSound(role as 'speaker' | 'ringer')}
          >
            Play Test Sound
          </button>
        )}
      </div>
    </div>
  );
}

/**
 * The chosen microphone's level while the Settings screen is in view. Opening it also lets the
 * web engine name the devices, which it does only once the page may use the microphone.
 */
function LevelMeter() {
  const [audio, state] = useAudioDevices();
  const shown = usePaneShown();
  const bar = useRef<HTMLSpanElement>(null);
  const meter = useRef<HTMLDivElement>(null);
  const { chosen, processing } = state;
  useEffect(() => {
    if (!shown || typeof navigator.mediaDevices?.getUserMedia !== 'function') return;
    let stop: (() => void) | undefined;
    let stream: MediaStream | undefined;
    let cancelled = false;
    void (async () => {
      try {
        const { audio: constraints } = await audio.microphoneRequest();
        stream = await navigator.mediaDevices.getUserMedia({ audio: constraints, video: false });
        if (cancelled) return stream.getTracks().forEach((track) => track.stop());
        void audio.refresh();
        stop = watchMicrophoneLevel(stream, (level) => {
          const percent = Math.round(level * 100);
          bar.current?.style.setProperty('transform', `scaleX(${level})`);
          meter.current?.setAttribute('aria-valuenow', String(percent));
        });
      } catch (error) {
        console.error('SIP Context: The microphone level cannot be shown:', error);
      }
    })();
    return () => {
      cancelled = true;
      stop?.();
      stream?.getTracks().forEach((track) => track.stop());
    };
  }, [audio, shown, chosen.microphone, processing]);
  return (
    <div
      ref={meter}
      className="level-meter"
      role="meter"
      aria-label="Microphone level"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={0}
    >
      <span ref={bar} className="level-meter-bar" />
    </div>
  );
}

/**
 * Settings > Audio: the devices of calls and the microphone's processing (headset mode). `inCall`
 * (the Call screen's audio sheet) offers the running call's own: no ringer, no level meter (the
 * call has the microphone) and no test sounds, which would ring in the caller's ear.
 */
export function DeviceSettings({ inCall = false }: { inCall?: boolean }) {
  const [audio, { processing }] = useAudioDevices();
  const shown = usePaneShown();
  useEffect(() => {
    if (shown) void audio.refresh();
  }, [audio, shown]);
  const choosers = inCall ? CHOOSERS.filter(({ role }) => role !== 'ringer') : CHOOSERS;
  return (
    <>
      {choosers.map((chooser) => (
        <div key={chooser.role}>
          <hr className="settings-rule" />
          <DeviceChooser {...chooser} testSound={chooser.testSound && !inCall} />
          {chooser.role === 'microphone' && !inCall && <LevelMeter />}
        </div>
      ))}
      {SWITCHES.map(({ key, label, hint }) => (
        <div key={key}>
          <hr className="settings-rule" />
          <SwitchRow
            label={label}
            hint={hint}
            checked={processing[key]}
            onChange={(on) => audio.setProcessing(key, on)}
          />
        </div>
      ))}
    </>
  );
}
