import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderWithSip } from '../../testing/fakeSip';
import { DeviceSettings } from './DeviceSettings';

const device = (kind: MediaDeviceKind, deviceId: string, label: string) =>
  ({ kind, deviceId, label, groupId: '' }) as MediaDeviceInfo;

beforeEach(() => {
  vi.stubGlobal('navigator', {
    ...navigator,
    mediaDevices: {
      enumerateDevices: async () => [
        device('audioinput', 'default', 'Default'),
        device('audioinput', 'mic-b', 'Desk Microphone'),
        device('audiooutput', 'default', 'Default'),
        device('audiooutput', 'out-b', 'USB Headset'),
        device('audiooutput', 'out-c', 'Built-in Speakers'),
      ],
      addEventListener: () => undefined,
      removeEventListener: () => undefined,
    },
  });
});

afterEach(() => vi.unstubAllGlobals());

describe('Settings > Audio devices', () => {
  it('lists the devices by label, stores a choice by id and label, and marks a chosen one that is away', async () => {
    localStorage.setItem('sip_microphone', JSON.stringify({ id: 'gone', label: 'Old Headset' }));
    renderWithSip(<DeviceSettings />);
    const ringer = screen.getByRole('combobox', { name: 'Ringer' });
    await within(ringer).findByRole('option', { name: 'Built-in Speakers' });
    expect(
      within(ringer)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['System Default', 'USB Headset', 'Built-in Speakers']);

    await userEvent.selectOptions(ringer, 'Built-in Speakers');
    expect(JSON.parse(localStorage.getItem('sip_ringer')!)).toEqual({
      id: 'out-c',
      label: 'Built-in Speakers',
    });
    expect(screen.getByRole('combobox', { name: 'Microphone' })).toHaveDisplayValue(
      'Old Headset (not connected)',
    );
    await userEvent.selectOptions(ringer, 'System Default');
    expect(localStorage.getItem('sip_ringer')).toBeNull();
    expect(screen.getAllByRole('button', { name: 'Play Test Sound' })).toHaveLength(2);
  });

  it("offers the headset switches with today's defaults, and stores a change", async () => {
    renderWithSip(<DeviceSettings />);
    const echo = screen.getByRole('checkbox', { name: 'Echo Cancellation' });
    expect(echo).toBeChecked();
    expect(echo).toHaveAccessibleDescription(/headset does not need it.*cheaper/);
    expect(screen.getByRole('checkbox', { name: 'Noise Suppression' })).toBeChecked();
    expect(screen.getByRole('checkbox', { name: 'Automatic Gain' })).not.toBeChecked();
    await userEvent.click(echo);
    expect(echo).not.toBeChecked();
    expect(localStorage.getItem('sip_echo_cancellation')).toBe('false');
  });
});
