import type { LogConnector, LogLevel } from 'sip.js';

// SIP.js's own log output, written to the console as its built-in logger does, but with the
// digest credentials of every Authorization and Proxy-Authorization header masked first: a
// response with its nonce and cnonce is enough to guess the password offline.

/** The library's default level: everything but debug messages. */
const SHOWN_LEVELS: readonly LogLevel[] = ['error', 'warn', 'log'];

export const MASK = '***';

const CREDENTIAL_HEADER = /^((?:proxy-)?authorization[ \t]*:)(.*)$/gim;
const CREDENTIAL_PARAM = /\b(response|nonce|cnonce)([ \t]*=[ \t]*)("[^"]*"|[^\s,]+)/gi;

/** The text with the response, nonce and cnonce values of credential headers replaced. */
export function maskCredentials(text: string): string {
  return text.replace(
    CREDENTIAL_HEADER,
    (_, name: string, value: string) =>
      name +
      value.replace(
        CREDENTIAL_PARAM,
        (__, param: string, equals: string, quoted: string) =>
          param + equals + (quoted.startsWith('"') ? `"${MASK}"` : MASK),
      ),
  );
}

/** The user agent's `logConnector`, used with its built-in logger turned off. */
export const writeSipLog: LogConnector = (level, category, label, content) => {
  if (!SHOWN_LEVELS.includes(level)) return;
  const text = typeof content === 'string' ? maskCredentials(content) : content;
  console[level]([new Date().toString(), category, ...(label ? [label] : []), text].join(' | '));
};
