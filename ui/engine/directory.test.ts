import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import {
  COLLEAGUES,
  installFakeDirectoryHost,
  storeDirectorySettings,
  type FakeDirectoryHost,
} from '../testing/fakeDirectoryHost';
import { currentCallEntry } from './callHistory';
import { nameCallersFromDirectory } from './callerNames';
import { makeStore } from './callFakes';
import type { TrustOutcome } from './certificateTrust';
import { DIRECTORY_WAIT_MS, Directory } from './directory';
import { DirectorySearch, TYPING_PAUSE_MS } from './directorySearch';
import { DirectorySettings } from './directorySettings';

let host: FakeDirectoryHost;
let askAfterFailure: Mock<(url: string) => Promise<TrustOutcome | null>>;
let directory: Directory;

/** An answer the test lets out when it chooses. */
function held() {
  let release!: (value: unknown) => void;
  const answer = new Promise((resolve) => (release = resolve));
  return { answer: () => answer, release };
}

const sentOf = (cmd: string) => host.sent.filter((sent) => sent.cmd === cmd);

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  host = installFakeDirectoryHost();
  storeDirectorySettings();
  askAfterFailure = vi.fn(async (): Promise<TrustOutcome | null> => null);
  directory = new Directory(new DirectorySettings(() => true, vi.fn()), { askAfterFailure });
});

afterEach(() => {
  host.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('searching while typing', () => {
  let search: DirectorySearch;
  beforeEach(() => (search = new DirectorySearch(directory, 20)));
  afterEach(() => search.dispose());

  const typeFast = async (text: string, msPerKey = 60) => {
    for (let end = 1; end <= text.length; end += 1) {
      search.type(text.slice(0, end));
      await vi.advanceTimersByTimeAsync(msPerKey);
    }
  };

  it('sends one query per pause in typing, from two characters, and publishes its people', async () => {
    await typeFast('Alice Lindqvi');
    expect(search.store.state.status).toBe('searching');
    expect(sentOf('search_directory')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(TYPING_PAUSE_MS);
    expect(sentOf('search_directory').map((sent) => sent.args.query)).toEqual(['Alice Lindqvi']);
    expect(sentOf('search_directory')[0].args).toMatchObject({
      limit: 20,
      config: { url: 'ldaps://ldap.example.com', baseDn: 'dc=example,dc=com', nameAttribute: 'cn' },
    });
    expect(search.store.state).toMatchObject({ status: 'found', people: [COLLEAGUES[0]] });

    search.type('A');
    expect(search.store.state).toMatchObject({ status: 'off', people: [] });
    await vi.advanceTimersByTimeAsync(TYPING_PAUSE_MS * 2);
    expect(sentOf('search_directory')).toHaveLength(1);
  });

  it('counts a space between words as typing, and sends nothing anew for it once answered', async () => {
    search.type('Alice');
    await vi.advanceTimersByTimeAsync(TYPING_PAUSE_MS - 50);
    search.type('Alice ');
    await vi.advanceTimersByTimeAsync(TYPING_PAUSE_MS - 50);
    expect(sentOf('search_directory')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(50);
    search.type('Alice  ');
    await vi.advanceTimersByTimeAsync(TYPING_PAUSE_MS);
    expect(sentOf('search_directory').map((sent) => sent.args.query)).toEqual(['Alice']);
  });

  it('shows only the answer to the latest text, whatever order the answers come in', async () => {
    const first = held();
    host.answers.search_directory = first.answer;
    search.type('Al');
    await vi.advanceTimersByTimeAsync(TYPING_PAUSE_MS);
    host.answers.search_directory = () => ({
      status: 'ok',
      people: [COLLEAGUES[1]],
      truncated: true,
    });
    search.type('Ala');
    await vi.advanceTimersByTimeAsync(TYPING_PAUSE_MS);
    expect(search.store.state).toMatchObject({
      status: 'found',
      people: [COLLEAGUES[1]],
      truncated: true,
    });
    first.release({ status: 'ok', people: [COLLEAGUES[0]], truncated: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(search.store.state.people).toEqual([COLLEAGUES[1]]);
  });

  it('keeps searching when the host says a newer query replaced this one', async () => {
    host.answers.search_directory = () => ({ status: 'cancelled' });
    search.type('Al');
    await vi.advanceTimersByTimeAsync(TYPING_PAUSE_MS);
    expect(search.store.state.status).toBe('searching');
  });

  it.each([
    ['unreachable', 'The directory cannot be reached right now.'],
    ['credentials', 'The directory cannot be searched; see Settings > Directory.'],
  ])('turns a failure (%s) into a quiet note', async (problem, note) => {
    host.answers.search_directory = () => ({ status: 'failed', problem, detail: 'x' });
    search.type('Al');
    await vi.advanceTimersByTimeAsync(TYPING_PAUSE_MS);
    expect(search.store.state).toMatchObject({ status: 'failed', people: [], note });
  });

  it('gives up on a host that never answers', async () => {
    host.answers.search_directory = () => new Promise(() => {});
    search.type('Al');
    await vi.advanceTimersByTimeAsync(TYPING_PAUSE_MS + DIRECTORY_WAIT_MS.search);
    expect(search.store.state.note).toBe('The directory cannot be reached right now.');
  });

  it.each([
    ['without a host', () => host.remove()],
    ['without a server', () => localStorage.removeItem('sip_directory')],
  ])('stays off %s', async (_, takeAway) => {
    takeAway();
    search.type('Alice');
    await vi.advanceTimersByTimeAsync(TYPING_PAUSE_MS);
    expect(search.store.state.status).toBe('off');
    expect(sentOf('search_directory')).toHaveLength(0);
  });
});

describe('caller names', () => {
  it('asks the directory once per number, also while the first question is open', async () => {
    const names = await Promise.all([directory.callerName('2002'), directory.callerName('2002')]);
    expect(names).toEqual(['Alice Lindqvist', 'Alice Lindqvist']);
    expect(await directory.callerName('9999')).toBe('');
    expect(await directory.callerName('9999')).toBe('');
    expect(sentOf('lookup_directory_caller').map((sent) => sent.args.number)).toEqual([
      '2002',
      '9999',
    ]);
  });

  it('asks again after a failure or a time-out, and after the settings changed', async () => {
    host.answers.lookup_directory_caller = () => ({
      status: 'failed',
      problem: 'timeout',
      detail: '',
    });
    expect(await directory.callerName('2002')).toBe('');
    host.answers.lookup_directory_caller = () => new Promise(() => {});
    const late = directory.callerName('2002');
    await vi.advanceTimersByTimeAsync(DIRECTORY_WAIT_MS.lookup);
    expect(await late).toBe('');
    host.answers.lookup_directory_caller = () => ({ status: 'ok', person: COLLEAGUES[1] });
    expect(await directory.callerName('2002')).toBe('Alan Okafor');
    directory.settings.save({
      ...directory.settings.config(),
      baseDn: 'ou=people,dc=example,dc=com',
    });
    await directory.callerName('2002');
    expect(sentOf('lookup_directory_caller')).toHaveLength(4);
  });

  it('names a ringing caller who is not a contact, for the call screen and Recents', async () => {
    const store = makeStore({ contacts: [{ id: 'c1', name: 'Bo', number: '2417' }] });
    const stop = nameCallersFromDirectory(store, directory);
    store.update({ callState: 'Incoming', callerNumber: '2002', callerName: 'Incoming Caller' });
    await vi.advanceTimersByTimeAsync(0);
    expect(store.state.directoryCaller).toEqual({ number: '2002', name: 'Alice Lindqvist' });
    expect(
      currentCallEntry(store, { direction: 'incoming', answered: false }, () => '')?.name,
    ).toBe('Alice Lindqvist');

    store.update({ callState: 'Idle', callerNumber: '', directoryCaller: null });
    store.update({ callState: 'Incoming', callerNumber: '2417', callerName: 'Bo' });
    await vi.advanceTimersByTimeAsync(0);
    expect(store.state.directoryCaller).toBeNull();
    expect(sentOf('lookup_directory_caller')).toHaveLength(1);
    stop();
  });

  it('names nothing when the answer comes after the call moved on', async () => {
    const answer = held();
    host.answers.lookup_directory_caller = answer.answer;
    const store = makeStore();
    const stop = nameCallersFromDirectory(store, directory);
    store.update({ callState: 'Incoming', callerNumber: '2002' });
    await vi.advanceTimersByTimeAsync(0);
    host.answers.lookup_directory_caller = () => ({ status: 'ok', person: null });
    store.update({ callState: 'Incoming', callerNumber: '2417' });
    answer.release({ status: 'ok', person: COLLEAGUES[0] });
    await vi.advanceTimersByTimeAsync(0);
    expect(store.state.directoryCaller).toBeNull();
    stop();
  });
});

describe('Test Connection', () => {
  it.each([
    ['unreachable', 'cannot be reached. Check the server address and port'],
    ['credentials', 'refused the bind DN and password'],
    ['no-base', 'no entry at the base DN'],
    ['timeout', 'did not answer in time'],
    ['other', 'could not be searched. The server said no.'],
  ])('says what to change when %s', async (problem, words) => {
    host.answers.test_directory = () => ({
      status: 'failed',
      problem,
      detail: 'The server said no.',
    });
    const outcome = await directory.test();
    expect(outcome.ok).toBe(false);
    expect(outcome.text).toContain(words);
  });

  it('puts a refused certificate to the user and tries again once it is trusted', async () => {
    const answers = [
      { status: 'failed', problem: 'certificate', detail: 'self-signed' },
      { status: 'ok', detail: 'Connected; 10000 people under dc=example,dc=com.' },
    ];
    host.answers.test_directory = () => answers.shift();
    askAfterFailure.mockResolvedValueOnce('trusted');
    expect(await directory.test()).toEqual({
      ok: true,
      text: 'Connected; 10000 people under dc=example,dc=com.',
    });
    expect(askAfterFailure).toHaveBeenCalledWith('ldaps://ldap.example.com');

    host.answers.test_directory = () => ({ status: 'failed', problem: 'certificate', detail: '' });
    askAfterFailure.mockResolvedValueOnce('refused');
    expect(await directory.test()).toMatchObject({
      ok: false,
      text: expect.stringContaining('not trusted'),
    });
  });
});

describe("the host's answers", () => {
  it('keeps only people with a name and a number one can dial, cleaned up', async () => {
    host.answers.search_directory = () => ({
      status: 'ok',
      truncated: 'yes',
      people: [
        { name: 'Eve\u0007 Evil\n', numbers: [{ number: '2003', kind: 'pager' }], email: 42 },
        { name: 'No Number', numbers: [] },
        { name: 'Bad Number', numbers: [{ number: 'sip:evil@x' }, { number: '----' }] },
        { name: '', numbers: [{ number: '2004', kind: 'work' }] },
        'nonsense',
      ],
    });
    expect(await directory.search('ev', 5)).toEqual({
      status: 'ok',
      truncated: false,
      people: [{ name: 'Eve  Evil', numbers: [{ number: '2003', kind: 'other' }] }],
    });
  });

  it('reads an answer of no known form as a failure', async () => {
    host.answers.search_directory = () => ({ status: 'ok', people: 'all of them' });
    expect(await directory.search('ev', 5)).toMatchObject({ status: 'failed', problem: 'other' });
    host.answers.search_directory = () => ({ status: 'failed', problem: 'explode', detail: 7 });
    expect(await directory.search('ev', 5)).toEqual({
      status: 'failed',
      problem: 'other',
      detail: '',
    });
  });
});
