import { Clock, Phone, Settings, Users, type LucideIcon } from 'lucide-react';

export type TabId = 'dialer' | 'history' | 'contacts' | 'settings';

export interface TabDef {
  id: TabId;
  label: string;
  Icon: LucideIcon;
}

/** The tabs in strip and tab-bar order. */
export const TABS: readonly TabDef[] = [
  { id: 'dialer', label: 'Keypad', Icon: Phone },
  { id: 'history', label: 'Recents', Icon: Clock },
  { id: 'contacts', label: 'Contacts', Icon: Users },
  { id: 'settings', label: 'Settings', Icon: Settings },
];

/** The strip's shift for a tab, in percent of the strip's width. */
export function stripOffsetPercent(tab: TabId): number {
  return (
    Math.max(
      0,
      TABS.findIndex((t) => t.id === tab),
    ) * 25
  );
}
