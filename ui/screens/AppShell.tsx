import { memo, useState, type ComponentType } from 'react';
import { UpdateDialog } from '../update/UpdateDialog';
import { CallScreen } from './CallScreen';
import { ContactsScreen } from './ContactsScreen';
import { DialerScreen } from './DialerScreen';
import { RecentsScreen } from './RecentsScreen';
import { SettingsScreen } from './SettingsScreen';
import { AlertToast } from './shell/AlertToast';
import { StatusBar } from './shell/StatusBar';
import { TabBar } from './shell/TabBar';
import { stripOffsetPercent, TABS, type TabId } from './shell/tabs';
import './shell/shell.css';

// Memoised, so switching tabs re-renders the shell's frame and none of the screens: each screen
// renders only when the engine fields it reads change.
const SCREENS: Record<TabId, ComponentType> = {
  dialer: memo(DialerScreen),
  history: memo(RecentsScreen),
  contacts: memo(ContactsScreen),
  settings: memo(SettingsScreen),
};
const CallOverlay = memo(CallScreen);

/**
 * The window frame: status bar, the sliding strip of the four tab screens (all mounted for the
 * shell's life, so each keeps its view state), the Call screen, the alert toast, the tab bar and
 * the update dialog over everything.
 */
export function AppShell() {
  const [activeTab, setActiveTab] = useState<TabId>('dialer');
  return (
    <div className="page-outer">
      <div className="device-frame">
        <StatusBar onOpenSettings={() => setActiveTab('settings')} />
        <main className="shell-content">
          <div
            className="tab-strip"
            style={{ transform: `translateX(-${stripOffsetPercent(activeTab)}%)` }}
          >
            {TABS.map(({ id, label }) => {
              const Screen = SCREENS[id];
              return (
                <section key={id} className="tab-pane" aria-label={label}>
                  <Screen />
                </section>
              );
            })}
          </div>
          <CallOverlay />
          <AlertToast />
        </main>
        <TabBar active={activeTab} onSelect={setActiveTab} />
        <UpdateDialog />
      </div>
    </div>
  );
}
