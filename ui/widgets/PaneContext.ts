import { createContext, useContext } from 'react';

/**
 * Whether the tab pane around a screen is the one in view (its tab is active and no call covers
 * it). A screen rendered on its own counts as shown.
 */
export const PaneShownContext = createContext(true);

export const usePaneShown = () => useContext(PaneShownContext);
