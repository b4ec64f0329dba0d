import { useEffect, useState } from 'react';
import type { TabId } from './tabs';

/** Longer than the strip's 450 ms slide: a slide whose end event never comes still settles. */
const SETTLE_FALLBACK_MS = 1000;

/**
 * The tab the strip is sliding away from, until the slide ends; null once it has settled. Panes
 * other than the active one and this one are out of view.
 */
export function useLeavingTab(activeTab: TabId) {
  const [shownTab, setShownTab] = useState(activeTab);
  const [leaving, setLeaving] = useState<TabId | null>(null);
  if (shownTab !== activeTab) {
    setShownTab(activeTab);
    setLeaving(shownTab);
  }

  useEffect(() => {
    if (leaving === null) return;
    const timer = setTimeout(() => setLeaving(null), SETTLE_FALLBACK_MS);
    return () => clearTimeout(timer);
  }, [leaving]);

  return { leaving, settle: () => setLeaving(null) };
}
