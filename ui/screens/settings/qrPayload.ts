/** What a provisioning QR code carries: the activation code and the provisioning API base. */
export interface ActivationPayload {
  code: string;
  api: string;
}

/** Far above any real payload; longer texts are dropped unread. */
const MAX_PAYLOAD_LENGTH = 2048;

function isHttpAddress(text: string): boolean {
  try {
    const { protocol } = new URL(text);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

/**
 * Reads a scanned text as an activation payload: a JSON object whose `code` is a non-empty string
 * and whose `api` is an http(s) address. Anything else gives null, so the scanner keeps looking.
 */
export function readActivationPayload(text: string): ActivationPayload | null {
  if (text.length > MAX_PAYLOAD_LENGTH) return null;
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch (error) {
    // Only the kind of failure: the parser's message quotes the text, which may be a bare code.
    console.error('Failed to parse QR code content:', (error as Error).name);
    return null;
  }
  if (typeof data !== 'object' || data === null) return null;
  const { code, api } = data as Record<string, unknown>;
  if (typeof code !== 'string' || !code || typeof api !== 'string' || !isHttpAddress(api)) {
    return null;
  }
  return { code, api };
}
