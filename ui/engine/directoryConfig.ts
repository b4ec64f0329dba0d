// The company directory's settings: where the LDAP server is, what to search under and how its
// entries map to names and numbers. The bind password is not among them: it lives in the host's
// secret store and never comes back to the page.

export interface DirectoryConfig {
  /** "ldap://host[:port]" or "ldaps://host[:port]"; empty while the directory is off. */
  url: string;
  /** Upgrade an ldap:// connection with StartTLS. */
  startTls: boolean;
  baseDn: string;
  /** Empty binds anonymously. */
  bindDn: string;
  /** An LDAP filter in which every "{query}" stands for the escaped search text. */
  filter: string;
  nameAttribute: string;
  numberAttributes: readonly string[];
}

export const QUERY_PLACEHOLDER = '{query}';

/** What OpenLDAP's inetOrgPerson entries answer to. */
export const OPENLDAP_SCHEMA = {
  filter:
    '(|(cn=*{query}*)(sn=*{query}*)(givenName=*{query}*)' +
    '(telephoneNumber=*{query}*)(mobile=*{query}*)(homePhone=*{query}*))',
  nameAttribute: 'cn',
  numberAttributes: ['telephoneNumber', 'mobile', 'homePhone'],
} as const;

/** What Active Directory's user entries answer to. */
export const ACTIVE_DIRECTORY_SCHEMA = {
  filter:
    '(&(objectCategory=person)(objectClass=user)(|(displayName=*{query}*)(sn=*{query}*)' +
    '(givenName=*{query}*)(telephoneNumber=*{query}*)(mobile=*{query}*)(ipPhone=*{query}*)))',
  nameAttribute: 'displayName',
  numberAttributes: ['telephoneNumber', 'mobile', 'homePhone', 'ipPhone'],
} as const;

export const DEFAULT_DIRECTORY_CONFIG: DirectoryConfig = {
  url: '',
  startTls: false,
  baseDn: '',
  bindDn: '',
  filter: OPENLDAP_SCHEMA.filter,
  nameAttribute: OPENLDAP_SCHEMA.nameAttribute,
  numberAttributes: [...OPENLDAP_SCHEMA.numberAttributes],
};

const SERVER_FORM = /^ldaps?:\/\/[A-Za-z0-9.-]+(:\d{1,5})?\/?$/i;
const SERVER_FORM_IPV6 = /^ldaps?:\/\/\[[0-9A-Fa-f:.]+\](:\d{1,5})?\/?$/i;
/** An attribute's name or numeric OID, as LDAP spells them. */
const ATTRIBUTE_FORM = /^([A-Za-z][A-Za-z0-9-]*|\d+(\.\d+)+)$/;
const MAX_TEXT = 1000;

/** Whether the directory is set up to be asked at all. */
export const directoryConfigured = (config: DirectoryConfig) => config.url !== '';

/** Why `config` cannot be used, in words for the settings screen; null when it can. */
export function directoryConfigProblem(config: DirectoryConfig): string | null {
  if (!directoryConfigured(config)) return null;
  if (!SERVER_FORM.test(config.url) && !SERVER_FORM_IPV6.test(config.url)) {
    return 'The server must look like ldap://host or ldaps://host, with an optional :port.';
  }
  const port = /:(\d+)\/?$/.exec(config.url)?.[1];
  if (port !== undefined && (Number(port) < 1 || Number(port) > 65535)) {
    return 'The server port must be between 1 and 65535.';
  }
  if (config.startTls && isLdaps(config.url)) {
    return 'StartTLS is for ldap:// servers; an ldaps:// server is encrypted already.';
  }
  if (!config.baseDn.trim()) return 'Enter the base DN to search under, such as dc=example,dc=com.';
  if (!config.filter.includes(QUERY_PLACEHOLDER)) {
    return `The search filter must contain ${QUERY_PLACEHOLDER} where the search text goes.`;
  }
  if (!balancedFilter(config.filter)) {
    return 'The search filter must be one parenthesised LDAP filter, such as (cn=*{query}*).';
  }
  if (!ATTRIBUTE_FORM.test(config.nameAttribute)) {
    return 'The name attribute must be one attribute name, such as cn.';
  }
  if (config.numberAttributes.length === 0) return 'Enter at least one number attribute.';
  const wrong = config.numberAttributes.find((name) => !ATTRIBUTE_FORM.test(name));
  if (wrong !== undefined) return `"${wrong}" is not an attribute name.`;
  return null;
}

export const isLdaps = (url: string) => /^ldaps:/i.test(url);

/** Whether `filter` is one parenthesised expression whose brackets pair up. */
function balancedFilter(filter: string): boolean {
  if (!filter.startsWith('(')) return false;
  let depth = 0;
  for (let index = 0; index < filter.length; index += 1) {
    if (filter[index] === '(') depth += 1;
    else if (filter[index] === ')') depth -= 1;
    // Closing the outer expression before the end would start a second one.
    if (depth < 0 || (depth === 0 && index < filter.length - 1)) return false;
  }
  return depth === 0;
}

/** "telephoneNumber, mobile" (or one per line) as attribute names, blanks dropped. */
export const attributeList = (text: string) =>
  text
    .split(/[\s,;]+/)
    .map((name) => name.trim())
    .filter(Boolean);

/**
 * The settings in `value` (stored text parsed, or a provisioning answer's `directory`), each
 * member checked; a member left out takes its default. Throws a sentence naming the first member
 * that is wrong, or the reason the whole cannot be used.
 */
export function directoryConfigFrom(value: unknown): DirectoryConfig {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new Error('The directory settings are not an object.');
  }
  const members = value as Record<string, unknown>;
  const text = (name: keyof DirectoryConfig, fallback: string) => {
    const member = members[name];
    if (member === undefined || member === null) return fallback;
    if (typeof member !== 'string' || member.length > MAX_TEXT) {
      throw new Error(`The directory's ${name} is not text.`);
    }
    return member.trim();
  };
  const startTls = members.startTls ?? false;
  if (typeof startTls !== 'boolean')
    throw new Error("The directory's startTls is not true or false.");
  const numbers = members.numberAttributes ?? DEFAULT_DIRECTORY_CONFIG.numberAttributes;
  if (!Array.isArray(numbers) || !numbers.every((name) => typeof name === 'string')) {
    throw new Error("The directory's numberAttributes is not a list of names.");
  }
  const config: DirectoryConfig = {
    url: text('url', ''),
    startTls,
    baseDn: text('baseDn', ''),
    bindDn: text('bindDn', ''),
    filter: text('filter', DEFAULT_DIRECTORY_CONFIG.filter),
    nameAttribute: text('nameAttribute', DEFAULT_DIRECTORY_CONFIG.nameAttribute),
    numberAttributes: (numbers as string[]).map((name) => name.trim()).filter(Boolean),
  };
  const problem = directoryConfigProblem(config);
  if (problem) throw new Error(problem);
  return config;
}
