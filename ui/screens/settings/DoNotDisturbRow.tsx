import { useAppSettings, useDoNotDisturb } from '../../bindings/SipContext';
import { SwitchRow } from './SettingsRows';

/** The Do Not Disturb switch; the tray's check item and `--dnd` change the same setting. */
export function DoNotDisturbRow() {
  const { doNotDisturb } = useAppSettings();
  return (
    <SwitchRow
      label="Do Not Disturb"
      hint="Turn incoming calls away; they are listed in Recents as missed"
      checked={useDoNotDisturb()}
      onChange={doNotDisturb.set}
    />
  );
}
