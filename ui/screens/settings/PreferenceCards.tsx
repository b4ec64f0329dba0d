import { buildSettings } from '../../settings';
import type { ThemeChoice } from '../../engine/appSettings';
import { DeviceSettings } from './DeviceSettings';
import { SegmentedChoice, SwitchRow } from './SettingsRows';

export function AudioCard({
  dialpadTones,
  ringtone,
  onDialpadTonesChange,
  onRingtoneChange,
}: {
  dialpadTones: boolean;
  ringtone: boolean;
  onDialpadTonesChange: (on: boolean) => void;
  onRingtoneChange: (on: boolean) => void;
}) {
  return (
    <div className="settings-card">
      <h2 className="settings-heading">🔊 Audio &amp; Sound Settings</h2>
      <SwitchRow
        label="Keypad Tones"
        hint="Play DTMF sounds when dialing digits"
        checked={dialpadTones}
        onChange={onDialpadTonesChange}
      />
      <hr className="settings-rule" />
      <SwitchRow
        label="Incoming Ringtone"
        hint="Play telephone ring sound for incoming calls"
        checked={ringtone}
        onChange={onRingtoneChange}
      />
      <DeviceSettings />
    </div>
  );
}

const THEME_CHOICES: { value: ThemeChoice; label: string }[] = [
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
  { value: 'system', label: 'System' },
];

export function ThemeCard({
  theme,
  onChange,
}: {
  theme: ThemeChoice;
  onChange: (theme: ThemeChoice) => void;
}) {
  return (
    <div className="settings-card">
      <h2 className="settings-heading">🌓 Theme Settings</h2>
      <SegmentedChoice
        label="App Theme"
        hint="Select how the application appearance should look"
        choices={THEME_CHOICES}
        chosen={theme}
        onChange={onChange}
      />
    </div>
  );
}

export function InformationCard() {
  return (
    <div className="settings-card">
      <h2 className="settings-heading">💡 WebSocket VoIP</h2>
      <p className="settings-text">
        SIP registrations in web applications utilize the WebSocket secure protocol (WSS). Make sure
        your server&apos;s proxy translates WebSocket packages to raw UDP/TCP connections.
      </p>
    </div>
  );
}

export function SettingsFooter() {
  return (
    <footer className="settings-footer">
      <p className="settings-version">
        {buildSettings.productName} v{buildSettings.version}
      </p>
      <p>© {buildSettings.ownerName}</p>
    </footer>
  );
}
