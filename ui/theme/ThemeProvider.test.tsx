import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { readText, writeText } from '../engine/storage';
import { renderWithSip } from '../testing/fakeSip';
import { ThemeProvider, useTheme } from './ThemeProvider';

/** A stand-in for the system's colour-scheme setting that the test can flip. */
function fakeSystemScheme(initiallyDark: boolean) {
  let dark = initiallyDark;
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  vi.stubGlobal('matchMedia', () => query);
  return {
    set(next: boolean) {
      dark = next;
      act(() => listeners.forEach((fn) => fn()));
    },
    listenerCount: () => listeners.size,
  };
}

function ThemeProbe() {
  const { theme, resolvedTheme, setTheme } = useTheme();
  return (
    <div>
      <p>
        {theme} / {resolvedTheme}
      </p>
      {(['light', 'dark', 'system'] as const).map((choice) => (
        <button key={choice} onClick={() => setTheme(choice)}>
          {choice}
        </button>
      ))}
    </div>
  );
}

const renderTheme = () => renderWithSip(<ThemeProvider children={<ThemeProbe />} />);

const rootIsDark = () => document.documentElement.classList.contains('dark');

describe('ThemeProvider', () => {
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    document.documentElement.classList.remove('dark');
  });

  it('with no stored choice follows the system live', () => {
    const system = fakeSystemScheme(true);
    renderTheme();
    expect(screen.getByText('system / dark')).toBeInTheDocument();
    expect(rootIsDark()).toBe(true);

    system.set(false);
    expect(screen.getByText('system / light')).toBeInTheDocument();
    expect(rootIsDark()).toBe(false);
  });

  it('keeps a chosen theme against system changes and across restarts', async () => {
    const system = fakeSystemScheme(false);
    const { unmount } = renderTheme();
    await userEvent.click(screen.getByRole('button', { name: 'dark' }));
    expect(readText('theme')).toBe('dark');
    expect(rootIsDark()).toBe(true);
    expect(system.listenerCount()).toBe(0);

    system.set(true);
    system.set(false);
    expect(screen.getByText('dark / dark')).toBeInTheDocument();

    unmount();
    renderTheme();
    expect(screen.getByText('dark / dark')).toBeInTheDocument();
  });

  it('choosing system again follows the system at once', async () => {
    writeText('theme', 'light');
    const system = fakeSystemScheme(true);
    renderTheme();
    expect(rootIsDark()).toBe(false);

    await userEvent.click(screen.getByRole('button', { name: 'system' }));
    expect(screen.getByText('system / dark')).toBeInTheDocument();
    expect(rootIsDark()).toBe(true);
    system.set(false);
    expect(rootIsDark()).toBe(false);
  });

  it.each([
    ['QuotaExceededError', 'Your settings could not be saved: storage is full.'],
    ['SecurityError', 'Your settings could not be saved: storage is not available.'],
  ])('keeps the theme when storing it fails with %s, and says why', async (name, notice) => {
    fakeSystemScheme(false);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { api } = renderTheme();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('refused', name);
    });
    await userEvent.click(screen.getByRole('button', { name: 'dark' }));
    expect(api.setAlertMessage).toHaveBeenCalledWith(notice);
    expect(screen.getByText('system / light')).toBeInTheDocument();
    expect(rootIsDark()).toBe(false);
  });

  it('useTheme outside the provider says so', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<ThemeProbe />)).toThrow('useTheme must be used within a ThemeProvider');
  });
});
