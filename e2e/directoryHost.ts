// A desktop host stand-in for the plain browser, put into the page before the app loads: it answers
// the directory's commands from a small company and keeps the secrets in memory. Everything else
// the app asks of a host resolves with nothing.
import type { Browser, BrowserContext } from 'playwright-core';
import type { DirectoryPerson } from '../ui/engine/directoryAnswers';
import { COLLEAGUES } from '../ui/testing/fakeDirectoryHost';
import { registerForCalls, type Phone } from './callPhones';
import { openEnginePhone } from './pbx';

/** The company: the unit tests' colleagues (Alice's work number is the second phone's extension),
 * and one more whose name and number share digits and letters with theirs. */
export const COMPANY: DirectoryPerson[] = [
  ...COLLEAGUES,
  {
    name: 'Lindsey Marsh',
    numbers: [
      { number: '2388', kind: 'work' },
      { number: '+1 555 0147', kind: 'home' },
    ],
    department: 'Support',
  },
];

export const DIRECTORY_SETTINGS = {
  url: 'ldaps://ldap.example.com',
  baseDn: 'ou=people,dc=example,dc=com',
};

declare global {
  interface Window {
    /** Every command the page sent to the stand-in host. */
    __hostSent: { cmd: string; args: Record<string, unknown> }[];
  }
}

/** Runs in the page before the app: the stand-in itself. */
function installHost(company: DirectoryPerson[]) {
  const digits = (text: string) => text.replace(/\D/g, '');
  const matches = (person: DirectoryPerson, query: string) =>
    person.name.toLowerCase().includes(query.toLowerCase()) ||
    (digits(query) !== '' && person.numbers.some((n) => digits(n.number).includes(digits(query))));
  const secrets: Record<string, string> = {};
  const answers: Record<string, (args: Record<string, unknown>) => unknown> = {
    search_directory: ({ query, limit }) => {
      const people = company.filter((person) => matches(person, String(query)));
      return { status: 'ok', people: people.slice(0, Number(limit)), truncated: false };
    },
    lookup_directory_caller: ({ number }) => ({
      status: 'ok',
      person:
        company.find((p) => p.numbers.some((n) => digits(n.number) === digits(String(number)))) ??
        null,
    }),
    test_directory: () => ({ status: 'ok', detail: `Connected; ${company.length} people found.` }),
    save_directory_password: ({ password }) => void (secrets.directory = String(password)),
    save_sip_password: ({ password }) => void (secrets.sip = String(password)),
    read_sip_password: () => secrets.sip ?? '',
    certificate_refusal: () => null,
  };
  window.__hostSent = [];
  window.__TALVERA_HOST__ = {
    kind: 'desktop',
    core: {
      invoke: async (cmd, args = {}) => {
        window.__hostSent.push({ cmd, args: args as Record<string, unknown> });
        return answers[cmd]?.(args as Record<string, unknown>);
      },
    },
    window: {
      getCurrent: () => ({
        label: 'main',
        show: async () => {},
        unminimize: async () => {},
        setFocus: async () => {},
        setAlwaysOnTop: async () => {},
      }),
    },
  };
}

/** Puts the stand-in host, whose directory holds `company`, into every page of `context`. */
export const addDirectoryHost = (context: BrowserContext, company = COMPANY) =>
  context.addInitScript(installHost, company);

/** A phone inside the stand-in host, with the directory set up, registered as `extension`. */
export async function openDirectoryPhone(browser: Browser, extension: string): Promise<Phone> {
  const storage = {
    sip_contacts: '[]',
    sip_call_history: '[]',
    sip_directory: JSON.stringify(DIRECTORY_SETTINGS),
  };
  const phone = await openEnginePhone(browser, storage, (context) => addDirectoryHost(context));
  return registerForCalls({ ...phone, extension });
}

/** The commands of `cmd` the page sent to the host so far. */
export async function hostSent(phone: Phone, cmd: string) {
  return phone.page.evaluate(
    (wanted) => window.__hostSent.filter((sent) => sent.cmd === wanted),
    cmd,
  );
}
