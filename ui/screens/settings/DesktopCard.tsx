import { useEffect, useState } from 'react';
import { useAppSettings } from '../../bindings/SipContext';
import { hostBridge } from '../../engine/host';
import { SwitchRow } from './SettingsRows';

/**
 * The desktop phone's own settings: starting hidden in the tray at login (an autostart entry that
 * the host writes or removes), and whether a calling link places its call at once. Shown only
 * inside the desktop host.
 */
export function DesktopCard() {
  const settings = useAppSettings();
  const [startAtLogin, setStartAtLogin] = useState(false);
  const [callLinksAtOnce, setCallLinksAtOnce] = useState(() => settings.linkCallsAtOnce());

  useEffect(() => {
    let current = true;
    void settings.startAtLogin().then((on) => current && on !== undefined && setStartAtLogin(on));
    return () => {
      current = false;
    };
  }, [settings]);

  const changeStartAtLogin = (on: boolean) => {
    setStartAtLogin(on);
    void settings.setStartAtLogin(on).then((changed) => changed || setStartAtLogin(!on));
  };

  const changeCallLinksAtOnce = (on: boolean) => {
    if (settings.setLinkCallsAtOnce(on)) setCallLinksAtOnce(on);
  };

  return (
    <div className="settings-card">
      <h2 className="settings-heading">🖥️ Desktop</h2>
      <SwitchRow
        label="Start at Login"
        hint="Start hidden in the tray when you log in"
        checked={startAtLogin}
        onChange={changeStartAtLogin}
      />
      <hr className="settings-rule" />
      <SwitchRow
        label="Call Links at Once"
        hint="A tel:, sip: or callto: link places the call instead of only filling the keypad"
        checked={callLinksAtOnce}
        onChange={changeCallLinksAtOnce}
      />
    </div>
  );
}

/** Whether the page runs inside the desktop host, the only place the desktop settings apply. */
export const isDesktopHost = () => hostBridge() !== undefined;
