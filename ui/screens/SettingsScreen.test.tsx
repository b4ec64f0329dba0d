import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultAccount } from '../engine/seeds';
import type { RegistrationState, SipApi, SipConfig } from '../engine/types';
import { buildSettings } from '../settings';
import { renderWithSip } from '../testing/fakeSip';
import { ThemeProvider } from '../theme/ThemeProvider';
import { SettingsScreen } from './SettingsScreen';

const qr = vi.hoisted(() => {
  class FakeScanner {
    static instances: FakeScanner[] = [];
    onDecoded?: (text: string) => void;
    clear = vi.fn(async () => {});
    constructor(
      public elementId: string,
      public config: unknown,
      public verbose: boolean,
    ) {
      FakeScanner.instances.push(this);
    }
    render(onDecoded: (text: string) => void) {
      this.onDecoded = onDecoded;
    }
  }
  return { FakeScanner };
});
vi.mock('html5-qrcode', () => ({ Html5QrcodeScanner: qr.FakeScanner }));

const PROVISIONED: SipConfig = {
  username: '3001',
  domain: 'pbx.lab.test',
  password: 'secret-3001',
  websocketUrl: 'wss://pbx.lab.test:8089/ws',
};

function renderSettings(overrides: Partial<SipApi> = {}) {
  return renderWithSip(
    <ThemeProvider>
      <SettingsScreen />
    </ThemeProvider>,
    { sipConfig: defaultAccount(), ...overrides },
  );
}

/** A promise the test settles when it wants to. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((settle) => (resolve = settle));
  return { promise, resolve };
}

const field = (label: string) => screen.getByLabelText(label);
const button = (name: string) => screen.getByRole('button', { name });
const status = () => screen.getByRole('status');

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  qr.FakeScanner.instances = [];
  localStorage.clear();
});

describe('SettingsScreen on the default account', () => {
  it('starts in auto-provisioning with empty account fields and the default WebSocket address', async () => {
    const user = userEvent.setup();
    renderSettings();

    expect(status()).toHaveTextContent('Disconnected');
    expect(screen.queryByText('Active Connection')).not.toBeInTheDocument();
    expect(screen.queryByText('Device Provisioning')).not.toBeInTheDocument();
    expect(screen.getByText('Auto-Provision Device')).toBeInTheDocument();
    expect(field('Activation API Server')).toHaveValue(buildSettings.provisioningApiBase);

    await user.click(button('Configure Connection Settings Manually'));
    expect(field('Ext / Username')).toHaveValue('');
    expect(field('Domain / Server URL')).toHaveValue('');
    expect(field('Password / Secret')).toHaveValue('');
    expect(field('WebSocket URL (WSS)')).toHaveValue(defaultAccount().websocketUrl);
    await user.click(button('← Back to Auto-Provisioning'));
    expect(screen.getByText('Auto-Provision Device')).toBeInTheDocument();
  });

  it('offers the provisioning address of the last activation', () => {
    localStorage.setItem('sip_provision_api_url', 'http://127.0.0.1:9000/api/');
    renderSettings();
    expect(field('Activation API Server')).toHaveValue('http://127.0.0.1:9000/api/');
  });

  it('stores the code upper-cased, refuses a seventh character and enables activation at six', async () => {
    const user = userEvent.setup();
    renderSettings();
    await user.type(field('6-Digit Activation Code'), 'ab12c');
    expect(field('6-Digit Activation Code')).toHaveValue('AB12C');
    expect(button('Activate Device')).toBeDisabled();

    await user.type(field('6-Digit Activation Code'), 'dz');
    expect(field('6-Digit Activation Code')).toHaveValue('AB12CD');
    expect(button('Activate Device')).toBeEnabled();
  });

  it('activates with the typed code, then shows the new account and the overview', async () => {
    const user = userEvent.setup();
    const answer = deferred<boolean>();
    const view = renderSettings({
      activateDevice: vi.fn(async () => {
        view.setApi({ sipConfig: PROVISIONED, registrationState: 'Registered' });
        return answer.promise;
      }),
    });
    await user.clear(field('Activation API Server'));
    await user.type(field('Activation API Server'), 'http://127.0.0.1:8090/api');
    await user.type(field('6-Digit Activation Code'), 'k7p2q9');
    await user.click(button('Activate Device'));

    expect(view.api.activateDevice).toHaveBeenCalledWith('K7P2Q9', 'http://127.0.0.1:8090/api');
    expect(button('Activating...')).toBeDisabled();
    await act(async () => answer.resolve(true));

    expect(status()).toHaveTextContent('Connected');
    expect(screen.getByText('Extension 3001')).toBeInTheDocument();
    expect(screen.getByText('pbx.lab.test')).toBeInTheDocument();
    expect(screen.getByText('Device Provisioning')).toBeInTheDocument();
    expect(screen.queryByText('Auto-Provision Device')).not.toBeInTheDocument();

    await user.click(button('Manual Provisioning'));
    expect(field('Ext / Username')).toHaveValue('3001');
    expect(field('Domain / Server URL')).toHaveValue('pbx.lab.test');
    expect(field('Password / Secret')).toHaveValue('secret-3001');
    expect(field('WebSocket URL (WSS)')).toHaveValue('wss://pbx.lab.test:8089/ws');
  });

  it('takes an activated account that lacks its WebSocket address', async () => {
    const user = userEvent.setup();
    const errors = vi.spyOn(console, 'error');
    const withoutSocket: Partial<SipConfig> = { ...PROVISIONED };
    delete withoutSocket.websocketUrl;
    const view = renderSettings({
      activateDevice: vi.fn(async () => {
        view.setApi({ sipConfig: withoutSocket as SipConfig });
        return true;
      }),
    });
    await user.type(field('6-Digit Activation Code'), '593024');
    await user.click(button('Activate Device'));
    await user.click(button('Manual Provisioning'));
    expect(field('Ext / Username')).toHaveValue('3001');
    expect(field('WebSocket URL (WSS)')).toHaveValue('');
    await user.type(field('WebSocket URL (WSS)'), 'wss://pbx.lab.test/ws');
    expect(field('WebSocket URL (WSS)')).toHaveValue('wss://pbx.lab.test/ws');
    expect(errors).not.toHaveBeenCalled(); // React warns when a field switches to controlled
  });

  it('keeps the panel, the code and the address after a failed activation', async () => {
    const user = userEvent.setup();
    renderSettings({ activateDevice: vi.fn(async () => false) });
    await user.type(field('6-Digit Activation Code'), 'ZZZZZZ');
    await user.click(button('Activate Device'));

    expect(button('Activate Device')).toBeEnabled();
    expect(field('6-Digit Activation Code')).toHaveValue('ZZZZZZ');
    expect(field('Activation API Server')).toHaveValue(buildSettings.provisioningApiBase);
    expect(screen.queryByText('Device Provisioning')).not.toBeInTheDocument();
  });

  it('saves a typed account as typed, registers with it and returns to the overview', async () => {
    const user = userEvent.setup();
    const registered = deferred<void>();
    const view = renderSettings({ registerSip: vi.fn(() => registered.promise) });
    view.api.updateConfig = vi.fn((changes) =>
      view.setApi({ sipConfig: { ...view.api.sipConfig, ...changes } }),
    );
    view.setApi({});

    await user.click(button('Configure Connection Settings Manually'));
    await user.type(field('Ext / Username'), ' 4004');
    await user.type(field('Domain / Server URL'), '127.0.0.1');
    await user.clear(field('WebSocket URL (WSS)'));
    await user.type(field('WebSocket URL (WSS)'), 'wss://127.0.0.1:8089/ws');
    await user.click(button('Save & Connect'));

    const typed = {
      username: ' 4004',
      domain: '127.0.0.1',
      password: '',
      websocketUrl: 'wss://127.0.0.1:8089/ws',
    };
    expect(view.api.updateConfig).toHaveBeenCalledWith(typed);
    expect(view.api.registerSip).toHaveBeenCalledWith(typed);
    expect(button('Connecting...')).toBeDisabled();

    await act(async () => {
      view.setApi({ registrationState: 'RegistrationFailed' });
      registered.resolve();
    });
    expect(status()).toHaveTextContent('Failed');
    expect(button('Connect')).toBeEnabled();
    expect(screen.queryByLabelText('Ext / Username')).not.toBeInTheDocument();
    expect(screen.getByText('Device Provisioning')).toBeInTheDocument();
  });

  it('shows only the status card above the audio card after saving the default extension', async () => {
    const user = userEvent.setup();
    renderSettings();
    await user.click(button('Configure Connection Settings Manually'));
    await user.type(field('Ext / Username'), '2001');
    await user.type(field('Domain / Server URL'), '127.0.0.1');
    await user.click(button('Save & Connect'));

    await waitFor(() => expect(screen.queryByLabelText('Ext / Username')).not.toBeInTheDocument());
    expect(screen.queryByText('Auto-Provision Device')).not.toBeInTheDocument();
    expect(screen.queryByText('Device Provisioning')).not.toBeInTheDocument();
    expect(screen.queryByText('Active Connection')).not.toBeInTheDocument();
    expect(screen.getByText('🔊 Audio & Sound Settings')).toBeInTheDocument();
  });
});

describe('SettingsScreen on a provisioned account', () => {
  it('starts on the overview with the account in the manual fields', async () => {
    const user = userEvent.setup();
    renderSettings({ sipConfig: PROVISIONED });
    expect(screen.getByText('Device Provisioning')).toBeInTheDocument();
    expect(screen.queryByText('Auto-Provision Device')).not.toBeInTheDocument();

    await user.click(button('Manual Provisioning'));
    expect(field('Ext / Username')).toHaveValue('3001');
    expect(field('Password / Secret')).toHaveValue('secret-3001');
    await user.click(button('← Back to Settings Overview'));
    await user.click(button('Auto Provisioning'));
    expect(screen.getByText('Auto-Provision Device')).toBeInTheDocument();
    await user.click(button('← Back to Settings Overview'));
    expect(screen.getByText('Device Provisioning')).toBeInTheDocument();
  });

  it.each<[RegistrationState, string, string]>([
    ['Registered', 'Connected', 'Disconnect'],
    ['Registering', 'Connecting', 'Connecting'],
    ['RegistrationFailed', 'Failed', 'Connect'],
    ['Unregistered', 'Disconnected', 'Connect'],
  ])('in %s shows %j and offers %j', async (state, shown, offered) => {
    const user = userEvent.setup();
    const { api } = renderSettings({ sipConfig: PROVISIONED, registrationState: state });
    expect(status()).toHaveTextContent(shown);
    const connection = within(screen.getByText('Active Connection').closest('div.settings-card')!);
    const action = connection.getByRole('button', { name: offered });

    if (state === 'Registering') {
      expect(action).toBeDisabled();
      expect(status().querySelector('svg')).toHaveClass('animate-spin');
      return;
    }
    await user.click(action);
    if (offered === 'Disconnect') expect(api.unregisterSip).toHaveBeenCalledTimes(1);
    else expect(api.registerSip).toHaveBeenCalledWith();
  });
});

describe('SettingsScreen asking for a password that could not be kept', () => {
  it('opens the form with the account filled in and the password field focused', () => {
    renderWithSip(
      <ThemeProvider>
        <SettingsScreen />
      </ThemeProvider>,
      { sipConfig: { ...PROVISIONED, password: '' } },
      { passwordNeeded: true },
    );
    expect(field('Ext / Username')).toHaveValue(PROVISIONED.username);
    expect(field('Domain / Server URL')).toHaveValue(PROVISIONED.domain);
    expect(field('WebSocket URL (WSS)')).toHaveValue(PROVISIONED.websocketUrl);
    expect(field('Password / Secret')).toHaveValue('');
    expect(field('Password / Secret')).toHaveFocus();
    expect(screen.getByText(/Enter the password of extension 3001 again/)).toBeInTheDocument();
  });
});

describe('SettingsScreen preferences', () => {
  it('switches the audio preferences', async () => {
    const user = userEvent.setup();
    const { api } = renderSettings({ dialpadTonesEnabled: true, incomingRingtoneEnabled: false });
    expect(screen.getByRole('checkbox', { name: 'Keypad Tones' })).toBeChecked();
    expect(screen.getByRole('checkbox', { name: 'Incoming Ringtone' })).not.toBeChecked();
    await user.click(screen.getByText('Keypad Tones'));
    await user.click(screen.getByRole('checkbox', { name: 'Incoming Ringtone' }));
    expect(api.setDialpadTonesEnabled).toHaveBeenCalledWith(false);
    expect(api.setIncomingRingtoneEnabled).toHaveBeenCalledWith(true);
  });

  it('raises the stored theme choice and stores a new one', async () => {
    const user = userEvent.setup();
    renderSettings();
    const theme = within(screen.getByRole('group', { name: 'App Theme' }));
    expect(theme.getAllByRole('button').map((b) => b.textContent)).toEqual([
      'Light',
      'Dark',
      'System',
    ]);
    expect(theme.getByRole('button', { name: 'System' })).toHaveAttribute('aria-pressed', 'true');

    await user.click(theme.getByRole('button', { name: 'Dark' }));
    expect(theme.getByRole('button', { name: 'Dark' })).toHaveAttribute('aria-pressed', 'true');
    expect(theme.getByRole('button', { name: 'System' })).toHaveAttribute('aria-pressed', 'false');
    expect(localStorage.getItem('theme')).toBe('dark');
    expect(document.documentElement).toHaveClass('dark');
  });

  it('ends with the running version and the owner', () => {
    renderSettings();
    expect(
      screen.getByText(`${buildSettings.productName} v${buildSettings.version}`),
    ).toBeInTheDocument();
    expect(screen.getByText(`© ${buildSettings.ownerName}`)).toBeInTheDocument();
  });
});

describe('SettingsScreen QR scanner', () => {
  async function openScanner(user: ReturnType<typeof userEvent.setup>) {
    await user.click(button('Scan Portal QR Code'));
    await waitFor(() => expect(qr.FakeScanner.instances).toHaveLength(1), { timeout: 5000 });
    return qr.FakeScanner.instances[0];
  }
  const decode = (scanner: InstanceType<typeof qr.FakeScanner>, text: string) =>
    act(async () => scanner.onDecoded!(text));

  it('draws into "qr-reader" over the whole window, at 10 frames a second in a 250 px box', async () => {
    const user = userEvent.setup();
    const { container } = renderSettings();
    const scanner = await openScanner(user);

    const overlay = screen.getByRole('dialog', { name: 'Scan Activation QR' });
    expect(container).not.toContainElement(overlay);
    expect(overlay.closest('.qr-overlay')?.parentElement).toBe(document.body);
    expect(
      within(overlay).getByText(
        'Align the QR code displayed on your TalveraPBX desktop index page.',
      ),
    ).toBeInTheDocument();
    expect(scanner.elementId).toBe('qr-reader');
    expect(document.getElementById('qr-reader')).not.toBeNull();
    expect(scanner.config).toEqual({ fps: 10, qrbox: { width: 250, height: 250 } });
    expect(scanner.verbose).toBe(false);

    await user.click(within(overlay).getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(scanner.clear).toHaveBeenCalledTimes(1);
  });

  it('ignores hostile texts while scanning goes on, then activates a good payload with its code unchanged', async () => {
    const user = userEvent.setup();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { api } = renderSettings({ activateDevice: vi.fn(() => new Promise<boolean>(() => {})) });
    const scanner = await openScanner(user);

    const hostile = [
      'K7P2Q9',
      '{"code":"K7P2Q9"}',
      '{"api":"http://127.0.0.1:8090/api"}',
      '{"code":"","api":"http://127.0.0.1:8090/api"}',
      '{"code":"K7P2Q9","api":""}',
      '{"code":{"code":"K7P2Q9"},"api":["http://127.0.0.1:8090/api"]}',
      '{"code":"K7P2Q9","api":"javascript:alert(1)"}',
      `{"code":"K7P2Q9","api":"http://127.0.0.1:8090/api","pad":"${'x'.repeat(100_000)}"}`,
      'null',
      '[1,2,3]',
    ];
    for (const text of hostile) await decode(scanner, text);

    expect(api.activateDevice).not.toHaveBeenCalled();
    expect(scanner.clear).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog', { name: 'Scan Activation QR' })).toBeInTheDocument();
    expect(errors).toHaveBeenCalledWith('Failed to parse QR code content:', 'SyntaxError');
    expect(JSON.stringify(errors.mock.calls)).not.toContain('K7P2Q9');

    await decode(scanner, '{"code":"k7p2q9","api":"http://127.0.0.1:8090/api","extra":1}');
    expect(scanner.clear).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(api.activateDevice).toHaveBeenCalledWith('k7p2q9', 'http://127.0.0.1:8090/api');
    expect(field('6-Digit Activation Code')).toHaveValue('k7p2q9');
    expect(field('Activation API Server')).toHaveValue('http://127.0.0.1:8090/api');
    expect(button('Activating...')).toBeDisabled();
  });

  it('keeps the overlay open when the scanner cannot be cleared after a good payload', async () => {
    const user = userEvent.setup();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { api } = renderSettings();
    const scanner = await openScanner(user);
    scanner.clear.mockRejectedValueOnce(new Error('camera busy'));

    await decode(scanner, '{"code":"K7P2Q9","api":"http://127.0.0.1:8090/api"}');
    expect(errors).toHaveBeenCalledWith('Failed to clear QR scanner:', expect.any(Error));
    expect(screen.getByRole('dialog', { name: 'Scan Activation QR' })).toBeInTheDocument();
    expect(api.activateDevice).not.toHaveBeenCalled();

    // "Close" tries to release the camera again.
    await user.click(button('Close'));
    expect(scanner.clear).toHaveBeenCalledTimes(2);
  });

  it('does not activate when closed while the scanner is being cleared', async () => {
    const user = userEvent.setup();
    const { api } = renderSettings();
    const scanner = await openScanner(user);
    const cleared = deferred<void>();
    scanner.clear.mockReturnValueOnce(cleared.promise);

    await decode(scanner, '{"code":"K7P2Q9","api":"http://127.0.0.1:8090/api"}');
    await user.click(button('Close'));
    await act(async () => cleared.resolve());
    expect(api.activateDevice).not.toHaveBeenCalled();
    expect(scanner.clear).toHaveBeenCalledTimes(1);
  });

  it('creates no scanner when closed before it starts', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      renderSettings();
      fireEvent.click(button('Scan Portal QR Code'));
      await act(async () => vi.advanceTimersByTime(50));
      fireEvent.click(button('Close'));
      await act(async () => vi.advanceTimersByTime(500));
      await act(async () => {
        await import('html5-qrcode'); // lets a start that did run get as far as it would
      });
      expect(qr.FakeScanner.instances).toHaveLength(0);
    } finally {
      vi.useRealTimers();
    }
  });

  it('keeps the overlay closable when the scanner cannot start', async () => {
    const user = userEvent.setup();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(qr.FakeScanner.prototype, 'render').mockImplementation(() => {
      throw new Error('no camera');
    });
    renderSettings();
    await user.click(button('Scan Portal QR Code'));
    await waitFor(
      () =>
        expect(errors).toHaveBeenCalledWith('Failed to initialize QR scanner:', expect.any(Error)),
      { timeout: 5000 },
    );
    await user.click(button('Close'));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });
});

describe('SettingsScreen desktop card', () => {
  /** A desktop host whose login entry is `entry`; set_autostart fails with `failure` when given. */
  function desktopHost(entry: boolean, failure?: string) {
    const host = { entry, calls: [] as { cmd: string; args?: object }[] };
    window.__TALVERA_HOST__ = {
      kind: 'desktop',
      core: {
        invoke: vi.fn(async (cmd: string, args?: object) => {
          host.calls.push({ cmd, args });
          if (cmd === 'get_autostart') return host.entry;
          if (failure) throw failure;
          host.entry = (args as { enabled: boolean }).enabled;
          return null;
        }),
      },
      window: { getCurrent: vi.fn() },
    };
    return host;
  }
  afterEach(() => {
    delete window.__TALVERA_HOST__;
  });
  const startAtLogin = () => screen.getByRole('checkbox', { name: 'Start at Login' });
  const callLinks = () => screen.getByRole('checkbox', { name: 'Call Links at Once' });

  it('is not offered in a plain browser', () => {
    renderSettings();
    expect(screen.queryByText('Start at Login')).not.toBeInTheDocument();
  });

  it('shows the login entry as the host has it and switches it both ways', async () => {
    const user = userEvent.setup();
    const host = desktopHost(true);
    renderSettings();
    await waitFor(() => expect(startAtLogin()).toBeChecked());
    await user.click(startAtLogin());
    await waitFor(() => expect(host.entry).toBe(false));
    expect(startAtLogin()).not.toBeChecked();
    await user.click(startAtLogin());
    await waitFor(() => expect(host.entry).toBe(true));
    expect(host.calls.map((call) => call.cmd)).toEqual([
      'get_autostart',
      'set_autostart',
      'set_autostart',
    ]);
  });

  it('turns the switch back and tells the user when the host cannot change the entry', async () => {
    const user = userEvent.setup();
    desktopHost(false, 'cannot create /home/u/.config/autostart: Permission denied');
    const { api } = renderSettings();
    await user.click(startAtLogin());
    await waitFor(() => expect(startAtLogin()).not.toBeChecked());
    expect(api.setAlertMessage).toHaveBeenCalledWith(
      'Start at login could not be changed: cannot create /home/u/.config/autostart: Permission denied',
    );
  });

  it('keeps "Call Links at Once" off until switched on, across screens', async () => {
    const user = userEvent.setup();
    desktopHost(false);
    renderSettings();
    expect(callLinks()).not.toBeChecked();
    await user.click(callLinks());
    cleanup();
    renderSettings();
    expect(callLinks()).toBeChecked();
    await waitFor(() => expect(startAtLogin()).not.toBeChecked());
  });
});
