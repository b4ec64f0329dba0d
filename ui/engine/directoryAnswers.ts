// The host's directory answers, checked member by member: what a directory server sends is
// hostile until shown otherwise, and the host only passes it on.

export const NUMBER_KINDS = ['work', 'mobile', 'home', 'other'] as const;
export type NumberKind = (typeof NUMBER_KINDS)[number];

export interface DirectoryNumber {
  number: string;
  kind: NumberKind;
}

export interface DirectoryPerson {
  name: string;
  numbers: DirectoryNumber[];
  email?: string;
  title?: string;
  department?: string;
}

export const DIRECTORY_PROBLEMS = [
  'unreachable',
  'credentials',
  'no-base',
  'certificate',
  'timeout',
  'invalid-config',
  'other',
] as const;
export type DirectoryProblem = (typeof DIRECTORY_PROBLEMS)[number];

export interface DirectoryFailure {
  status: 'failed';
  problem: DirectoryProblem;
  detail: string;
}

export type SearchAnswer =
  | { status: 'ok'; people: DirectoryPerson[]; truncated: boolean }
  | { status: 'cancelled' }
  | DirectoryFailure;

export type LookupAnswer = { status: 'ok'; person: DirectoryPerson | null } | DirectoryFailure;

export type TestAnswer = { status: 'ok'; detail: string } | DirectoryFailure;

const MAX_NAME = 200;
const MAX_DETAIL = 300;
const DIALLABLE = /^[+0-9*#().\-/ ]{1,40}$/;

/** Text with control characters taken out and its length capped; empty for anything else. */
function cleanText(value: unknown, max: number): string {
  if (typeof value !== 'string') return '';
  return (
    value
      // eslint-disable-next-line no-control-regex -- control characters are what it takes out
      .replace(/[\u0000-\u001f\u007f-\u009f]/g, ' ')
      .trim()
      .slice(0, max)
  );
}

const record = (value: unknown): Record<string, unknown> | undefined =>
  typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : undefined;

function numberFrom(value: unknown): DirectoryNumber | undefined {
  const members = record(value);
  const number = cleanText(members?.number, 40);
  if (!DIALLABLE.test(number) || !/\d/.test(number)) return undefined;
  const kind = NUMBER_KINDS.find((known) => known === members?.kind) ?? 'other';
  return { number, kind };
}

/** A person with a name and at least one number one can dial; undefined for anything else. */
export function personFrom(value: unknown): DirectoryPerson | undefined {
  const members = record(value);
  const name = cleanText(members?.name, MAX_NAME);
  const listed = Array.isArray(members?.numbers) ? members.numbers : [];
  const numbers = listed.map(numberFrom).filter((number) => number !== undefined);
  if (!name || numbers.length === 0) return undefined;
  const person: DirectoryPerson = { name, numbers };
  for (const extra of ['email', 'title', 'department'] as const) {
    const text = cleanText(members?.[extra], MAX_NAME);
    if (text) person[extra] = text;
  }
  return person;
}

/** The failure in `value`, or one of "other" saying the answer made no sense. */
function failureFrom(value: Record<string, unknown> | undefined): DirectoryFailure {
  const problem = DIRECTORY_PROBLEMS.find((known) => known === value?.problem) ?? 'other';
  const detail = cleanText(value?.detail, MAX_DETAIL);
  return { status: 'failed', problem, detail };
}

const NONSENSE: DirectoryFailure = {
  status: 'failed',
  problem: 'other',
  detail: 'The directory answered something the phone cannot read.',
};

export function searchAnswerFrom(value: unknown): SearchAnswer {
  const members = record(value);
  if (members?.status === 'cancelled') return { status: 'cancelled' };
  if (members?.status === 'failed') return failureFrom(members);
  if (members?.status !== 'ok' || !Array.isArray(members.people)) return NONSENSE;
  const people = members.people.map(personFrom).filter((person) => person !== undefined);
  return { status: 'ok', people, truncated: members.truncated === true };
}

export function lookupAnswerFrom(value: unknown): LookupAnswer {
  const members = record(value);
  if (members?.status === 'failed') return failureFrom(members);
  if (members?.status !== 'ok') return NONSENSE;
  return { status: 'ok', person: personFrom(members.person) ?? null };
}

export function testAnswerFrom(value: unknown): TestAnswer {
  const members = record(value);
  if (members?.status === 'failed') return failureFrom(members);
  if (members?.status !== 'ok') return NONSENSE;
  return { status: 'ok', detail: cleanText(members.detail, MAX_DETAIL) };
}

/** What Test Connection says of each failure: what went wrong and what to change. */
const PROBLEM_WORDS: Record<DirectoryProblem, string> = {
  unreachable:
    'The directory server cannot be reached. Check the server address and port, and that the server is running.',
  credentials:
    'The directory refused the bind DN and password. Check both, or leave them empty to search anonymously.',
  'no-base':
    'The directory has no entry at the base DN. Check its spelling, e.g. dc=example,dc=com.',
  certificate: "The directory server's certificate is not trusted.",
  timeout: 'The directory server did not answer in time. Try again, or check the server.',
  'invalid-config': 'The directory settings cannot be used.',
  other: 'The directory could not be searched.',
};

/** The words for a failure; the host's own sentence follows where ours cannot be specific. */
export function failureWords(failure: DirectoryFailure): string {
  const words = PROBLEM_WORDS[failure.problem];
  const specific = failure.problem !== 'other' && failure.problem !== 'invalid-config';
  return specific || !failure.detail ? words : `${words} ${failure.detail}`;
}

/** The quiet note under a search that failed, short enough for one line. */
export const failureNote = (failure: DirectoryFailure) =>
  failure.problem === 'unreachable' || failure.problem === 'timeout'
    ? 'The directory cannot be reached right now.'
    : 'The directory cannot be searched; see Settings > Directory.';
