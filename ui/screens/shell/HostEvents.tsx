import { useEffect, useEffectEvent } from 'react';
import { listenToHost } from '../../engine/host';
import { useSipFields } from '../../bindings/SipContext';
import { linkNumber, readLinkCallsAtOnce } from './callLinks';
import type { TabId } from './tabs';

/**
 * Carries the desktop host's events into the shell: a calling link puts its number in the Keypad
 * (and calls it at once when the user chose so and no call is in progress); choosing a missed-call
 * notice opens Recents. Renders nothing.
 */
export function HostEvents({ onShowTab }: { onShowTab: (tab: TabId) => void }) {
  const { setCurrentNumber, makeCall, callState } = useSipFields(
    'setCurrentNumber',
    'makeCall',
    'callState',
  );

  const onEvent = useEffectEvent((event: string, args: Record<string, unknown>) => {
    if (event === 'showRecents') {
      onShowTab('history');
    } else if (event === 'dialLink') {
      const number = linkNumber(args.target);
      if (!number) {
        console.warn('Talvera: a calling link without a number to dial was ignored');
        return;
      }
      setCurrentNumber(number);
      onShowTab('dialer');
      if (readLinkCallsAtOnce() && callState === 'Idle') makeCall(number);
    }
  });

  useEffect(() => listenToHost((event, args) => onEvent(event, args)), []);
  return null;
}
