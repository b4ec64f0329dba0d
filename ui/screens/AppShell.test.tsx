import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostEventListener } from '../engine/host';
import { LINK_WITHOUT_NUMBER_ALERT } from '../engine/linkNumbers';
import type { RegistrationState } from '../engine/types';
import { renderWithSip } from '../testing/fakeSip';
import { AppShell } from './AppShell';
import { writeText } from '../engine/storage';

// The other tab screens stand in as simple panes: this file is about the frame around them.
vi.mock('./RecentsScreen', () => ({
  RecentsScreen: () => <input aria-label="Search recents" />,
}));
vi.mock('./ContactsScreen', () => ({ ContactsScreen: () => <p>Contacts pane</p> }));
vi.mock('./SettingsScreen', () => ({ SettingsScreen: () => <p>Settings pane</p> }));
vi.mock('../update/UpdateDialog', () => ({ UpdateDialog: () => null }));

function renderShell(overrides: Parameters<typeof renderWithSip>[1] = {}) {
  const shell = renderWithSip(<AppShell />, overrides);
  // The engine's setters publish their value, as the real engine does.
  shell.setApi({
    setCurrentNumber: vi.fn((text: string) => shell.setApi({ currentNumber: text })),
    setAlertMessage: vi.fn((text: string | null) => shell.setApi({ alertMessage: text })),
  });
  return shell;
}

const activeTab = () =>
  within(screen.getByRole('navigation')).getByRole('button', { current: 'page' });

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('status bar clock', () => {
  it.each([
    [new Date(2026, 2, 1, 0, 0), '12:00 AM'],
    [new Date(2026, 2, 1, 12, 0), '12:00 PM'],
    [new Date(2026, 2, 1, 9, 5), '9:05 AM'],
    [new Date(2026, 2, 1, 23, 59), '11:59 PM'],
  ])('at %s reads %s', (now, text) => {
    vi.useFakeTimers({ now });
    renderShell();
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it('first changes at the next full minute, then every minute', () => {
    vi.useFakeTimers({ now: new Date(2026, 2, 1, 11, 59, 45, 250) });
    renderShell();
    act(() => vi.advanceTimersByTime(14_749));
    expect(screen.getByText('11:59 AM')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByText('12:00 PM')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(59_999));
    expect(screen.getByText('12:00 PM')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByText('12:01 PM')).toBeInTheDocument();
  });
});

describe('registration pill', () => {
  it.each<[RegistrationState, string]>([
    ['Registered', 'Connected'],
    ['Registering', 'Connecting'],
    ['RegistrationFailed', 'Failed'],
    ['Unregistered', 'Disconnected'],
  ])('%s reads %s', (registrationState, label) => {
    renderShell({ registrationState });
    expect(screen.getByRole('button', { name: label })).toBeInTheDocument();
  });

  it('reads DND while Do Not Disturb is on, with the registration in its title', () => {
    localStorage.setItem('do_not_disturb', 'true');
    renderShell({ registrationState: 'Registered' });
    expect(screen.getByRole('button', { name: 'DND' })).toHaveAttribute(
      'title',
      'Do Not Disturb, Connected',
    );
  });

  it('opens Settings, also under a call, which is what shows when the call ends', async () => {
    const shell = renderShell({ callState: 'Active' });
    await userEvent.click(screen.getByRole('button', { name: 'Disconnected' }));
    shell.setApi({ callState: 'Idle' });
    expect(activeTab()).toHaveTextContent('Settings');
    expect(screen.getByText('Settings pane').closest('.tab-strip')).toHaveStyle({
      transform: 'translateX(-75%)',
    });
  });
});

describe('tab bar', () => {
  it('moves the strip and keeps every screen mounted', async () => {
    renderShell();
    const strip = screen.getByText('Contacts pane').closest('.tab-strip')!;
    expect(activeTab()).toHaveTextContent('Keypad');
    await userEvent.click(screen.getByRole('button', { name: 'Recents' }));
    expect(strip).toHaveStyle({ transform: 'translateX(-25%)' });
    await userEvent.click(screen.getByRole('button', { name: 'Contacts' }));
    expect(strip).toHaveStyle({ transform: 'translateX(-50%)' });
    // Out of view, yet still mounted.
    expect(screen.getByRole('textbox', { name: 'Phone number', hidden: true })).toBeInTheDocument();
    expect(
      screen.getByRole('textbox', { name: 'Search recents', hidden: true }),
    ).toBeInTheDocument();
  });

  it('makes the panes out of view inert once the slide ends, and all of them under a call', async () => {
    const shell = renderShell();
    // A pane out of view has no accessible name, so it is found by its label attribute.
    const pane = (label: string) =>
      document.querySelector<HTMLElement>(`.tab-pane[aria-label="${label}"]`)!;
    const inertPanes = () =>
      ['Keypad', 'Recents', 'Contacts', 'Settings'].filter((label) =>
        pane(label).hasAttribute('inert'),
      );
    expect(inertPanes()).toEqual(['Recents', 'Contacts', 'Settings']);

    await userEvent.click(screen.getByRole('button', { name: 'Recents' }));
    expect(inertPanes()).toEqual(['Contacts', 'Settings']); // the Keypad is still sliding away
    fireEvent.transitionEnd(pane('Keypad').parentElement!);
    expect(inertPanes()).toEqual(['Keypad', 'Contacts', 'Settings']);
    expect(pane('Keypad')).toHaveAttribute('aria-hidden', 'true');
    expect(screen.getByRole('region', { name: 'Recents' })).not.toHaveAttribute('aria-hidden');

    shell.setApi({ callState: 'Incoming', callerNumber: '2002' });
    expect(pane('Recents').closest('[inert]')).not.toBeNull();
    expect(screen.getByRole('navigation', { hidden: true })).toHaveAttribute('inert');
    shell.setApi({ callState: 'Idle' });
    expect(pane('Recents').closest('[inert]')).toBeNull();
    expect(screen.getByRole('navigation')).not.toHaveAttribute('inert');
  });
});

describe('Call screen layer', () => {
  it('slides in whenever the call is not Idle', () => {
    const shell = renderShell();
    const overlay = document.querySelector('.call-screen-overlay')!;
    expect(overlay).toHaveClass('call-screen-hidden');
    shell.setApi({ callState: 'Incoming', callerNumber: '2002' });
    expect(overlay).toHaveClass('call-screen-visible');
    shell.setApi({ callState: 'Idle' });
    expect(overlay).toHaveClass('call-screen-hidden');
  });
});

describe('alert toast', () => {
  it('goes 4 s after the text was first set, however often it is set again', () => {
    vi.useFakeTimers();
    const shell = renderShell();
    act(() => shell.api.setAlertMessage('Not registered'));
    act(() => vi.advanceTimersByTime(3000));
    act(() => shell.api.setAlertMessage('Not registered'));
    act(() => vi.advanceTimersByTime(999));
    expect(screen.getByRole('alert')).toHaveTextContent('Not registered');
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();

    // Set again after it went, the same text gets its own 4 s.
    act(() => shell.api.setAlertMessage('Not registered'));
    act(() => vi.advanceTimersByTime(3999));
    expect(screen.getByRole('alert')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });

  it('a new text restarts the 4 s; Dismiss clears it at once', () => {
    vi.useFakeTimers();
    const shell = renderShell();
    act(() => shell.api.setAlertMessage('First'));
    act(() => vi.advanceTimersByTime(3000));
    act(() => shell.api.setAlertMessage('Second'));
    act(() => vi.advanceTimersByTime(3999));
    expect(screen.getByRole('alert')).toHaveTextContent('Second');
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(shell.api.setAlertMessage).toHaveBeenLastCalledWith(null);
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });
});

describe('desktop host events', () => {
  let send: HostEventListener | undefined;
  beforeEach(() => {
    send = undefined;
    window.__TALVERA_HOST__ = {
      kind: 'desktop',
      core: { invoke: vi.fn(async () => null) },
      window: { getCurrent: vi.fn() },
      events: {
        listen: (listener) => {
          send = listener;
          return () => (send = undefined);
        },
      },
    };
  });
  afterEach(() => {
    delete window.__TALVERA_HOST__;
  });
  const hostSends = (event: string, args: Record<string, unknown> = {}) =>
    act(() => send!(event, args));

  it.each([
    ['+1 555 0100', '+1 555 0100'],
    ['(555) 0100 ext.7', '555 0100 7'],
    ['*21#', '*21#'],
    ['\u0662\u0660\u0660\u0662\t', '2002'],
  ])('a link to %j puts %s in the Keypad, shown, without calling', async (target, number) => {
    const shell = renderShell();
    await userEvent.click(screen.getByRole('button', { name: 'Contacts' }));
    hostSends('dialLink', { target });
    expect(screen.getByRole('textbox', { name: 'Phone number' })).toHaveValue(number);
    expect(activeTab()).toHaveTextContent('Keypad');
    expect(shell.api.makeCall).not.toHaveBeenCalled();
  });

  it('with "call links at once" on, calls the number, but not over a call in progress', () => {
    writeText('link_calls_at_once', 'true');
    const shell = renderShell();
    hostSends('dialLink', { target: '2002' });
    expect(shell.api.makeCall).toHaveBeenCalledWith('2002');
    shell.setApi({ callState: 'Active' });
    hostSends('dialLink', { target: '3003' });
    expect(shell.api.makeCall).toHaveBeenCalledTimes(1);
    expect(shell.api.currentNumber).toBe('3003');
  });

  it('says on screen that a link holds nothing to dial, and leaves no number from before', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    writeText('link_calls_at_once', 'true');
    const shell = renderShell({ currentNumber: '3003' });
    const field = screen.getByRole('textbox', { name: 'Phone number' });
    expect(field).toHaveValue('3003');
    await userEvent.click(screen.getByRole('button', { name: 'Contacts' }));
    hostSends('dialLink', { target: 'alice' });
    expect(screen.getByRole('alert')).toHaveTextContent(LINK_WITHOUT_NUMBER_ALERT);
    expect(field).toHaveValue('');
    expect(activeTab()).toHaveTextContent('Keypad');
    hostSends('dialLink', {});
    expect(shell.api.makeCall).not.toHaveBeenCalled();
    expect(warn).toHaveBeenCalledTimes(2);
    warn.mockRestore();
  });

  it('opens Recents for a missed-call notice', () => {
    renderShell();
    hostSends('showRecents');
    expect(activeTab()).toHaveTextContent('Recents');
  });
});
