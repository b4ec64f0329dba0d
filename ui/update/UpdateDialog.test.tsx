import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { buildSettings } from '../settings';
import { UpdateDialog } from './UpdateDialog';
import { UpdateProvider, useUpdate } from './UpdateProvider';
import { installFakeFetch, installFakeHost, removeFakes } from './testing';

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(removeFakes);

function renderPhone() {
  return render(
    <UpdateProvider>
      <main>phone</main>
      <UpdateDialog />
    </UpdateProvider>,
  );
}

describe('UpdateDialog', () => {
  it('offers a newer version found at start; "Update Now" opens it and stays, "Later" hides it', async () => {
    const invoke = installFakeHost({
      manifest: JSON.stringify({
        version: 'v1.6.0',
        notes: 'Clearer audio.',
        platforms: { 'windows-x86_64': { url: 'https://cdn.test/setup.exe' } },
      }),
    });
    renderPhone();

    const dialog = await screen.findByRole('alertdialog', { name: 'Update Available' });
    expect(dialog).toHaveTextContent('Version v1.6.0 is now ready.');
    expect(screen.getByText("What's New")).toBeInTheDocument();
    expect(screen.getByText('Clearer audio.')).toBeInTheDocument();

    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Update Now' }));
    expect(invoke).toHaveBeenLastCalledWith('open_url', { url: 'https://cdn.test/setup.exe' });
    expect(screen.getByRole('alertdialog')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Later' }));
    expect(screen.queryByRole('alertdialog')).not.toBeInTheDocument();
    expect(screen.getByText('phone')).toBeInTheDocument();
  });

  it('shows nothing while the running version is current', async () => {
    const invoke = installFakeHost({ manifest: `{"version":"${buildSettings.version}"}` });
    renderPhone();
    await vi.waitFor(() => expect(invoke).toHaveBeenCalled());
    await act(async () => {});
    expect(screen.queryByRole('alertdialog')).not.toBeInTheDocument();
  });
});

describe('UpdateProvider', () => {
  it('publishes the running version and stops checking once unmounted', async () => {
    vi.useFakeTimers();
    const fetch = installFakeFetch('{"version":"1.0"}');
    function Version() {
      return <p>{useUpdate().currentVersion}</p>;
    }
    const { unmount } = render(
      <UpdateProvider>
        <Version />
      </UpdateProvider>,
    );
    expect(screen.getByText(buildSettings.version)).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(1_200_000));
    expect(fetch).toHaveBeenCalledTimes(2);
    unmount();
    await vi.advanceTimersByTimeAsync(3 * 1_200_000);
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it('refuses to be used outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function Orphan() {
      useUpdate();
      return null;
    }
    expect(() => render(<Orphan />)).toThrow('useUpdate must be used within an UpdateProvider');
  });
});
