import { hostBridge, invokeHost } from './host';
import { StorageKeys, readText, writeText } from './storage';

/** Where the SIP password lives instead of clear-text local storage. */
export interface SecretStore {
  save(password: string): Promise<void>;
  /** The stored password, empty when none is stored or it cannot be read. */
  read(): Promise<string>;
}

/** The desktop host keeps the password in the operating system's credential store. */
export const hostSecretStore: SecretStore = {
  async save(password) {
    await invokeHost('save_sip_password', { password });
  },
  async read() {
    const value = await invokeHost<unknown>('read_sip_password');
    return typeof value === 'string' ? value : '';
  },
};

// A plain browser: the password is sealed with AES-GCM under a key that WebCrypto generated as
// non-extractable and IndexedDB keeps; only the sealed form ({iv, data}, base64) is in local storage.
const DB_NAME = 'talvera-secrets';
const DB_STORE = 'keys';
const KEY_ID = 'sip-password';

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error('IndexedDB request failed'));
  });
}

async function openKeyDatabase(): Promise<IDBDatabase> {
  const open = indexedDB.open(DB_NAME, 1);
  open.onupgradeneeded = () => open.result.createObjectStore(DB_STORE);
  return request(open);
}

async function sealingKey(create: boolean): Promise<CryptoKey | undefined> {
  const db = await openKeyDatabase();
  try {
    const found = await request(db.transaction(DB_STORE).objectStore(DB_STORE).get(KEY_ID));
    if (found instanceof CryptoKey) return found;
    if (!create) return undefined;
    const key = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, [
      'encrypt',
      'decrypt',
    ]);
    await request(db.transaction(DB_STORE, 'readwrite').objectStore(DB_STORE).put(key, KEY_ID));
    return key;
  } finally {
    db.close();
  }
}

const toBase64 = (bytes: Uint8Array) => btoa(String.fromCharCode(...bytes));
const fromBase64 = (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

export const browserSecretStore: SecretStore = {
  async save(password) {
    const key = await sealingKey(true);
    if (!key) throw new Error('No sealing key');
    const iv = crypto.getRandomValues(new Uint8Array(12));
    const plain = new TextEncoder().encode(password);
    const sealed = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, plain));
    writeText(
      StorageKeys.sealedPassword,
      JSON.stringify({ iv: toBase64(iv), data: toBase64(sealed) }),
    );
  },
  async read() {
    const text = readText(StorageKeys.sealedPassword);
    if (!text) return '';
    const { iv, data } = JSON.parse(text) as { iv: string; data: string };
    const key = await sealingKey(false);
    if (!key) return '';
    const plain = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: fromBase64(iv) },
      key,
      fromBase64(data),
    );
    return new TextDecoder().decode(plain);
  },
};

/**
 * One operation at a time per page, across engines: a read that follows a save (an engine torn
 * down and made again, as React's strict mode does) sees what was saved.
 */
let queue: Promise<unknown> = Promise.resolve();
function inTurn<T>(operation: () => Promise<T>): Promise<T> {
  const result = queue.then(operation, operation);
  queue = result.catch(() => undefined);
  return result;
}

export function platformSecretStore(): SecretStore {
  const store = hostBridge() ? hostSecretStore : browserSecretStore;
  return {
    save: (password) => inTurn(() => store.save(password)),
    read: () => inTurn(() => store.read()),
  };
}
