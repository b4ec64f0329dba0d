import { memo, useCallback, useState, type ComponentType, type TransitionEvent } from 'react';
import { usePrompts } from '../bindings/PromptContext';
import { useSipSelector } from '../bindings/SipContext';
import { UpdateDialog } from '../update/UpdateDialog';
import { CallScreen } from './CallScreen';
import { ContactsScreen } from './ContactsScreen';
import { DialerScreen } from './DialerScreen';
import { RecentsScreen } from './RecentsScreen';
import { SettingsScreen } from './SettingsScreen';
import { AlertToast } from './shell/AlertToast';
import { CertificateDialog } from './shell/CertificateDialog';
import { ContactFileDrop } from './shell/ContactFileDrop';
import { HostEvents } from './shell/HostEvents';
import { PaneShownContext } from '../widgets/PaneContext';
import { StatusBar } from './shell/StatusBar';
import { TabBar as TabButtons } from './shell/TabBar';
import { stripOffsetPercent, TABS, type TabId } from './shell/tabs';
import { useLeavingTab } from './shell/useLeavingTab';
import './shell/shell.css';

// Memoised, so switching tabs re-renders the strip and the tab bar and none of the screens (but
// the Dialer, whose Enter and Backspace follow whether its pane is shown): each screen renders only
// when the engine fields it reads change.
const SCREENS: Record<TabId, ComponentType> = {
  dialer: memo(DialerScreen),
  history: memo(RecentsScreen),
  contacts: memo(ContactsScreen),
  settings: memo(SettingsScreen),
};
// The frame's other pieces follow the engine themselves, so a tab switch leaves them alone.
const Frame = {
  StatusBar: memo(StatusBar),
  CallOverlay: memo(CallScreen),
  AlertToast: memo(AlertToast),
  UpdateDialog: memo(UpdateDialog),
  CertificateDialog: memo(CertificateDialog),
  HostEvents: memo(HostEvents),
  ContactFileDrop: memo(ContactFileDrop),
};

/** Whether the Call screen covers the tabs; only the strip and the tab bar follow it. */
const useCovered = () => useSipSelector((api) => api.callState !== 'Idle');

/**
 * The window frame: status bar, the sliding strip of the four tab screens (all mounted for the
 * shell's life, so each keeps its view state), the Call screen, the alert toast, the tab bar and
 * the update dialog over everything; the desktop host's links and notices switch its tabs.
 *
 * Whatever is out of view is inert, so neither the keyboard nor a screen reader reaches it: the
 * panes beside the active one once the slide has ended, and the strip and tab bar under a call.
 */
export function AppShell() {
  const [activeTab, setActiveTab] = useState<TabId>('dialer');
  const openSettings = useCallback(() => setActiveTab('settings'), []);

  // A password that could not be kept is asked for on the Settings screen, as soon as it is known.
  const { passwordNeeded } = usePrompts();
  const [askingForPassword, setAskingForPassword] = useState(false);
  if (passwordNeeded !== askingForPassword) {
    setAskingForPassword(passwordNeeded);
    if (passwordNeeded) setActiveTab('settings');
  }
  return (
    <div className="page-outer">
      <div className="device-frame">
        <Frame.StatusBar onOpenSettings={openSettings} />
        <main className="shell-content">
          <TabStrip activeTab={activeTab} />
          <Frame.CallOverlay />
          <Frame.AlertToast />
        </main>
        <TabBar active={activeTab} onSelect={setActiveTab} />
        <Frame.UpdateDialog />
        <Frame.CertificateDialog />
        <Frame.HostEvents onShowTab={setActiveTab} />
        <Frame.ContactFileDrop onShowTab={setActiveTab} />
      </div>
    </div>
  );
}

/** The sliding strip of the four tab screens. */
function TabStrip({ activeTab }: { activeTab: TabId }) {
  const { leaving, settle } = useLeavingTab(activeTab);
  const covered = useCovered();
  const slideEnded = (event: TransitionEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) settle();
  };
  return (
    <div
      className="tab-strip"
      style={{ transform: `translateX(-${stripOffsetPercent(activeTab)}%)` }}
      inert={covered}
      onTransitionEnd={slideEnded}
    >
      {TABS.map(({ id, label }) => {
        const Screen = SCREENS[id];
        const outOfView = id !== activeTab && id !== leaving;
        return (
          <section
            key={id}
            className="tab-pane"
            aria-label={label}
            aria-hidden={outOfView || undefined}
            inert={outOfView}
          >
            <PaneShownContext value={id === activeTab && !covered}>
              <Screen />
            </PaneShownContext>
          </section>
        );
      })}
    </div>
  );
}

function TabBar(props: { active: TabId; onSelect: (tab: TabId) => void }) {
  return <TabButtons {...props} inert={useCovered()} />;
}
