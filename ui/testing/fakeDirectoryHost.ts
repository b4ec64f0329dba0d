import type { DirectoryPerson } from '../engine/directoryAnswers';
import { STILL_WINDOW } from '../engine/engineFakes';
import type { HostBridge } from '../engine/host';

/** A few colleagues, as the host hands them over. */
export const COLLEAGUES: DirectoryPerson[] = [
  {
    name: 'Alice Lindqvist',
    numbers: [
      { number: '2002', kind: 'work' },
      { number: '+46 70 123 45 67', kind: 'mobile' },
    ],
    title: 'Accountant',
    department: 'Finance',
  },
  { name: 'Alan Okafor', numbers: [{ number: '2417', kind: 'work' }], department: 'Sales' },
];

type Answer = (args: Record<string, unknown>) => unknown;

export interface FakeDirectoryHost {
  /** Every command the page sent, in order. */
  sent: { cmd: string; args: Record<string, unknown> }[];
  /** What each command answers; a test replaces one to shape the next answers. */
  answers: Record<string, Answer>;
  remove(): void;
}

const digits = (text: string) => text.replace(/\D/g, '');

/** Names by any part, numbers by digits whatever the spacing, as LDAP's matching rules do. */
const matching = (query: string) =>
  COLLEAGUES.filter(
    (person) =>
      person.name.toLowerCase().includes(query.toLowerCase()) ||
      (digits(query) !== '' &&
        person.numbers.some(({ number }) => digits(number).includes(digits(query)))),
  );

/**
 * A desktop host whose directory knows `COLLEAGUES`, installed as the page's bridge. Commands with
 * no answer here resolve with nothing, as the host's unrelated commands do.
 */
export function installFakeDirectoryHost(): FakeDirectoryHost {
  const host: FakeDirectoryHost = {
    sent: [],
    answers: {
      search_directory: ({ query }) => ({
        status: 'ok',
        people: matching(String(query)),
        truncated: false,
      }),
      lookup_directory_caller: ({ number }) => ({
        status: 'ok',
        person:
          COLLEAGUES.find((person) => person.numbers.some((n) => n.number === number)) ?? null,
      }),
      test_directory: () => ({
        status: 'ok',
        detail: 'Connected; 2 people under dc=example,dc=com.',
      }),
    },
    remove: () => delete window.__TALVERA_HOST__,
  };
  const bridge: HostBridge = {
    kind: 'desktop',
    core: {
      invoke: async (cmd, args = {}) => {
        host.sent.push({ cmd, args: args as Record<string, unknown> });
        return host.answers[cmd]?.(args as Record<string, unknown>);
      },
    },
    window: STILL_WINDOW,
  };
  window.__TALVERA_HOST__ = bridge;
  return host;
}

/** Stored settings of a directory the phone will ask. */
export function storeDirectorySettings(): void {
  localStorage.setItem(
    'sip_directory',
    JSON.stringify({ url: 'ldaps://ldap.example.com', baseDn: 'dc=example,dc=com' }),
  );
}
