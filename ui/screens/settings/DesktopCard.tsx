import { useEffect, useState } from 'react';
import { hostBridge, invokeHost } from '../../engine/host';
import { useSipSelector } from '../../bindings/SipContext';
import { readLinkCallsAtOnce, writeLinkCallsAtOnce } from '../shell/callLinks';
import { SwitchRow } from './PreferenceCards';

/**
 * The desktop phone's own settings: starting hidden in the tray at login (an autostart entry that
 * the host writes or removes), and whether a calling link places its call at once. Shown only
 * inside the desktop host.
 */
export function DesktopCard() {
  const setAlertMessage = useSipSelector((api) => api.setAlertMessage);
  const [startAtLogin, setStartAtLogin] = useState(false);
  const [callLinksAtOnce, setCallLinksAtOnce] = useState(readLinkCallsAtOnce);

  useEffect(() => {
    let current = true;
    invokeHost<boolean>('get_autostart')
      .then((on) => current && setStartAtLogin(on === true))
      .catch((error: unknown) => console.error('Talvera: Reading the login start failed:', error));
    return () => {
      current = false;
    };
  }, []);

  const changeStartAtLogin = (on: boolean) => {
    setStartAtLogin(on);
    invokeHost('set_autostart', { enabled: on }).catch((error: unknown) => {
      setStartAtLogin(!on);
      setAlertMessage(`Start at login could not be changed: ${String(error)}`);
    });
  };

  const changeCallLinksAtOnce = (on: boolean) => {
    writeLinkCallsAtOnce(on);
    setCallLinksAtOnce(on);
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
