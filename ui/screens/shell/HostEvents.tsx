import { useEffect, useEffectEvent } from 'react';
import { listenToHost } from '../../engine/host';
import { useAppSettings, useSipFields } from '../../bindings/SipContext';
import { LINK_WITHOUT_NUMBER_ALERT, linkNumber } from '../../engine/linkNumbers';
import type { TabId } from './tabs';

/**
 * Carries the desktop host's events into the shell: a calling link puts its number in the Keypad
 * (and calls it at once when the user chose so and no call is in progress), or empties it and says
 * so when the link holds nothing to dial; choosing a missed-call notice opens Recents; a notice of
 * the host's own is shown in the alert toast. Renders nothing.
 */
export function HostEvents({ onShowTab }: { onShowTab: (tab: TabId) => void }) {
  const { setCurrentNumber, setAlertMessage, makeCall, callState } = useSipFields(
    'setCurrentNumber',
    'setAlertMessage',
    'makeCall',
    'callState',
  );
  const settings = useAppSettings();

  const onEvent = useEffectEvent((event: string, args: Record<string, unknown>) => {
    if (event === 'showRecents') {
      onShowTab('history');
    } else if (event === 'notice') {
      setAlertMessage(String(args.text));
    } else if (event === 'dialLink') {
      const number = linkNumber(args.target);
      // An empty field rather than the number from before, which could pass for the link's.
      setCurrentNumber(number);
      onShowTab('dialer');
      if (!number) {
        console.warn('Talvera: a calling link without a number to dial was ignored');
        setAlertMessage(LINK_WITHOUT_NUMBER_ALERT);
      } else if (settings.linkCallsAtOnce() && callState === 'Idle') {
        makeCall(number);
      }
    }
  });

  useEffect(() => listenToHost((event, args) => onEvent(event, args)), []);
  return null;
}
