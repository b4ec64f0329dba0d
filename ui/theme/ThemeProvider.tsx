import {
  createContext,
  useCallback,
  useContext,
  useLayoutEffect,
  useMemo,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from 'react';
import { useAppSettings } from '../bindings/SipContext';
import type { ThemeChoice } from '../engine/appSettings';

export type ResolvedTheme = 'light' | 'dark';

export interface ThemeApi {
  theme: ThemeChoice;
  resolvedTheme: ResolvedTheme;
  setTheme: (theme: ThemeChoice) => void;
}

const DARK_QUERY = '(prefers-color-scheme: dark)';

const ThemeContext = createContext<ThemeApi | null>(null);

function darkQuery(): MediaQueryList | null {
  return typeof window.matchMedia === 'function' ? window.matchMedia(DARK_QUERY) : null;
}

const systemPrefersDark = () => darkQuery()?.matches ?? false;
const listenNowhere = () => () => {};

function listenToSystemScheme(onChange: () => void): () => void {
  const query = darkQuery();
  query?.addEventListener('change', onChange);
  return () => query?.removeEventListener('change', onChange);
}

/**
 * Light, dark or the system's scheme, kept in the engine's settings; puts the `dark` class on the
 * root element. A choice that cannot be stored is not taken (the engine tells the user why).
 */
export function ThemeProvider({ children }: { children: ReactNode }) {
  const settings = useAppSettings();
  const [theme, setThemeState] = useState(() => settings.theme());
  // The system's scheme is only listened to while the choice follows it.
  const systemDark = useSyncExternalStore(
    theme === 'system' ? listenToSystemScheme : listenNowhere,
    systemPrefersDark,
  );
  const resolvedTheme: ResolvedTheme = theme === 'system' ? (systemDark ? 'dark' : 'light') : theme;

  useLayoutEffect(() => {
    document.documentElement.classList.toggle('dark', resolvedTheme === 'dark');
  }, [resolvedTheme]);

  const setTheme = useCallback(
    (next: ThemeChoice) => {
      if (settings.setTheme(next)) setThemeState(next);
    },
    [settings],
  );

  const api = useMemo(() => ({ theme, resolvedTheme, setTheme }), [theme, resolvedTheme, setTheme]);
  return <ThemeContext.Provider value={api}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeApi {
  const api = useContext(ThemeContext);
  if (!api) throw new Error('useTheme must be used within a ThemeProvider');
  return api;
}
