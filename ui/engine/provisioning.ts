import type { TrustOutcome } from './certificateTrust';
import { directoryConfigFrom, type DirectoryConfig } from './directoryConfig';
import { hostBridge } from './host';
import { StorageKeys, StoredDefaults, readText, replaceStored, writeText } from './storage';
import type { SipConfig } from './types';

export type DeviceType = 'pc' | 'android' | 'web';

/** "dev_" and up to 13 base-36 digits of a random fraction. */
export function makeDeviceId(random = Math.random()): string {
  return `dev_${random.toString(36).split('.')[1]?.slice(0, 13) ?? ''}`;
}

const DEVICE_ID_FORM = /^dev_[0-9a-z]{1,13}$/;

/** The stored device identifier when it has the form we make; anything else is never sent. */
function storedDeviceId(): string | null {
  const stored = readText(StorageKeys.deviceUuid);
  return stored !== null && DEVICE_ID_FORM.test(stored) ? stored : null;
}

/**
 * The device identifier of this profile, made and stored at the first activation attempt. One of
 * another form is made anew; the text it replaces is kept under the backup key.
 */
export function deviceId(): string {
  const stored = storedDeviceId();
  if (stored) return stored;
  const id = makeDeviceId();
  replaceStored(StorageKeys.deviceUuid, id);
  return id;
}

/** This build has the desktop host or none; the mobile host ("android") is another build. */
export function deviceType(): DeviceType {
  return hostBridge() ? 'pc' : 'web';
}

function endpoint(base: string, path: string): string {
  return base.replace(/\/$/, '') + path;
}

async function postJson(url: string, body: object): Promise<Response> {
  return fetch(url, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
}

export interface ProvisioningActions {
  /** Makes the received account the current one and stores it (password in the secret store). */
  adoptAccount(account: SipConfig): void;
  registerSip(account: SipConfig): Promise<void>;
  setAlertMessage(text: string): void;
  /** Keeps the voicemail number the server gave with the account. */
  adoptVoicemailNumber?(number: string): void;
  /** Keeps the pickup code the server gave with the account. */
  adoptPickupCode?(code: string): void;
  /** Keeps the company directory's settings, and its bind password when the answer gave one. */
  adoptDirectory?(config: DirectoryConfig, password: string | undefined): void;
  /** After a failed request: asks the user about a certificate the host refused there, if any. */
  askToTrust?(url: string): Promise<TrustOutcome | null>;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

const ACCOUNT_MEMBERS = ['username', 'domain', 'password', 'websocketUrl'] as const;

/**
 * The account of a success answer. A member left out (or null) stays empty; a numeric user name
 * (an extension number) becomes its text; any other member that is not text fails the activation
 * rather than storing a broken account.
 */
function accountFrom(answer: unknown): SipConfig {
  if (typeof answer !== 'object' || answer === null || Array.isArray(answer)) {
    throw new Error('The provisioning answer holds no account.');
  }
  const members = answer as Record<string, unknown>;
  const member = (name: (typeof ACCOUNT_MEMBERS)[number]) => {
    const value = members[name];
    if (value === undefined || value === null) return '';
    if (typeof value === 'string') return value;
    if (name === 'username' && typeof value === 'number' && Number.isFinite(value)) {
      return String(value);
    }
    throw new Error(`The provisioning answer's ${name} is not text.`);
  };
  const [username, domain, password, websocketUrl] = ACCOUNT_MEMBERS.map(member);
  return { username, domain, password, websocketUrl };
}

/** A dialling code of the answer (`voicemailNumber`, `pickupCode`), text or a number; else none. */
function diallingCodeFrom(
  answer: unknown,
  member: 'voicemailNumber' | 'pickupCode',
): string | undefined {
  const value = (answer as Record<string, unknown>)[member];
  if (typeof value === 'string' && value.trim()) return value.trim();
  if (typeof value === 'number' && Number.isInteger(value) && value >= 0) return String(value);
  return undefined;
}

/**
 * The company directory of the answer, when it carries one: its settings checked like the
 * account's, so a wrong member fails the activation instead of storing a directory that cannot
 * work. The password is taken apart here, as it goes to the secret store only.
 */
function directoryFrom(
  answer: unknown,
): { config: DirectoryConfig; password: string | undefined } | undefined {
  const directory = (answer as Record<string, unknown>).directory;
  if (directory === undefined || directory === null) return undefined;
  if (typeof directory !== 'object' || Array.isArray(directory)) {
    throw new Error("The provisioning answer's directory is not an object.");
  }
  const { password, ...settings } = directory as Record<string, unknown>;
  if (password !== undefined && password !== null && typeof password !== 'string') {
    throw new Error("The provisioning answer's directory password is not text.");
  }
  try {
    return { config: directoryConfigFrom(settings), password: password ?? undefined };
  } catch (error) {
    throw new Error(
      `The provisioning answer's directory is unusable: ${(error as Error).message}`,
      {
        cause: error,
      },
    );
  }
}

/** The server's `error` text; an empty body has none, a body that is not JSON fails to parse. */
async function failureMessage(response: Response): Promise<string> {
  const body = await response.text();
  const failure = body.trim() ? (JSON.parse(body) as { error?: unknown } | null) : null;
  return text(failure?.error) || 'Failed to activate device.';
}

/** Asks the provisioning server for the account behind an activation code, stores it, registers. */
export async function activateDevice(
  actions: ProvisioningActions,
  code: string,
  apiBase?: string,
): Promise<boolean> {
  const base = apiBase || StoredDefaults.provisionApiUrl;
  try {
    const url = endpoint(base, '/v1/provision/activate');
    const device_id = deviceId();
    const device_type = deviceType();
    console.log(`SIP Context: Activating device type '${device_type}'...`);
    const response = await postJson(url, { code, device_id, device_type }).catch(
      async (error: unknown) => {
        // A server with a certificate the user has not trusted yet: ask, and try again if trusted.
        const outcome = await actions.askToTrust?.(url);
        if (outcome === 'trusted') return postJson(url, { code, device_id, device_type });
        if (outcome === 'refused') throw new Error("The server's certificate is not trusted.");
        throw error;
      },
    );
    if (!response.ok) throw new Error(await failureMessage(response));
    const answer: unknown = await response.json();
    const account = accountFrom(answer);
    const directory = directoryFrom(answer);
    actions.adoptAccount(account);
    if (directory) actions.adoptDirectory?.(directory.config, directory.password);
    const voicemailNumber = diallingCodeFrom(answer, 'voicemailNumber');
    if (voicemailNumber) actions.adoptVoicemailNumber?.(voicemailNumber);
    const pickupCode = diallingCodeFrom(answer, 'pickupCode');
    if (pickupCode) actions.adoptPickupCode?.(pickupCode);
    writeText(StorageKeys.provisionApiUrl, base);
    await actions.registerSip(account);
    const pushToken = readText(StorageKeys.pushToken);
    if (pushToken) await registerPushToken(pushToken);
    return true;
  } catch (error) {
    console.error('SIP Context: activateDevice failed:', error);
    const message = error instanceof Error ? error.message : String(error);
    actions.setAlertMessage(`Activation failed: ${message}`);
    return false;
  }
}

/** Hands a mobile push token to the server that provisioned this device. */
export async function registerPushToken(token: string): Promise<boolean> {
  const base = readText(StorageKeys.provisionApiUrl);
  if (!base) {
    console.warn('SIP Context: Cannot register push token, no active provision API URL saved.');
    return false;
  }
  const device_id = storedDeviceId();
  if (!device_id) {
    console.warn('SIP Context: Cannot register push token, no device ID found.');
    return false;
  }
  try {
    console.log('SIP Context: Submitting push token to backend API...');
    const response = await postJson(endpoint(base, '/v1/provision/register-push'), {
      device_id,
      push_token: token,
    });
    if (!response.ok) throw new Error('Failed to post push token to API.');
    console.log('SIP Context: Push token updated on server successfully.');
    return true;
  } catch (error) {
    console.error('SIP Context: registerPushToken failed:', error);
    return false;
  }
}
