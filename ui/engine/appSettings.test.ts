import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildSettings } from '../settings';
import { AppSettings } from './appSettings';
import { MemorySecretStore } from './engineFakes';
import { PhoneEngine } from './phoneEngine';

afterEach(() => vi.restoreAllMocks());

describe('AppSettings reads', () => {
  const settings = new AppSettings(() => {
    throw new Error('a read reports nothing');
  });

  it.each([
    [null, 'system'],
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'system'],
    ['Dark', 'system'],
    ['', 'system'],
  ])('the theme stored as %j is %s', (stored, choice) => {
    if (stored !== null) localStorage.setItem('theme', stored);
    expect(settings.theme()).toBe(choice);
  });

  it.each([
    [null, false],
    ['true', true],
    ['false', false],
    ['yes', false],
  ])('"call links at once" stored as %j is %s', (stored, on) => {
    if (stored !== null) localStorage.setItem('link_calls_at_once', stored);
    expect(settings.linkCallsAtOnce()).toBe(on);
  });

  it.each([
    [null, 'RFC 4733'],
    ['SIP INFO', 'SIP INFO'],
    ['sip info', 'RFC 4733'],
  ])('the DTMF method stored as %j is %s', (stored, method) => {
    if (stored !== null) localStorage.setItem('sip_dtmf_method', stored);
    expect(settings.calls.dtmfMethod()).toBe(method);
  });

  it('offers the last activation server, else the built-in one', () => {
    expect(settings.provisionApiUrl()).toBe(buildSettings.provisioningApiBase);
    localStorage.setItem('sip_provision_api_url', '');
    expect(settings.provisionApiUrl()).toBe(buildSettings.provisioningApiBase);
    localStorage.setItem('sip_provision_api_url', 'http://127.0.0.1:9000/api');
    expect(settings.provisionApiUrl()).toBe('http://127.0.0.1:9000/api');
  });
});

describe("the engine's settings", () => {
  it('store a change, or refuse it and tell the user why as for every setting', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const engine = new PhoneEngine({ secrets: new MemorySecretStore() });
    expect(engine.settings.setTheme('dark')).toBe(true);
    expect(localStorage.getItem('theme')).toBe('dark');

    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(engine.settings.setLinkCallsAtOnce(true)).toBe(false);
    expect(engine.settings.setTheme('light')).toBe(false);
    expect(engine.settings.calls.setCallWaiting(true)).toBe(false);
    expect(engine.settings.calls.callWaiting()).toBe(false);
    expect(engine.getApi().alertMessage).toBe('Your settings could not be saved: storage is full.');
    expect(localStorage.getItem('link_calls_at_once')).toBeNull();
    expect(engine.settings.theme()).toBe('dark');
  });
});
