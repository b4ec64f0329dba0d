import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { renderWithSip } from '../../testing/fakeSip';
import {
  installFakeDirectoryHost,
  storeDirectorySettings,
  type FakeDirectoryHost,
} from '../../testing/fakeDirectoryHost';
import { CallScreen } from '../CallScreen';
import { ContactsScreen } from '../ContactsScreen';
import { renderWithContactBook } from '../contacts/renderBook';
import { DialerScreen } from '../DialerScreen';
import { DirectoryCard } from '../settings/DirectoryCard';

// The company directory where it shows: the screens over the real directory module, whose host
// is a stand-in that knows two colleagues.

let host: FakeDirectoryHost;

beforeEach(() => {
  host = installFakeDirectoryHost();
  storeDirectorySettings();
});
afterEach(() => host.remove());

const directorySection = () => screen.findByRole('region', { name: 'Directory' });
const sentOf = (cmd: string) => host.sent.filter((sent) => sent.cmd === cmd);

describe('Contacts', () => {
  const contacts = [{ id: 'c1', name: 'Alina Berg', number: '2100' }];

  async function search(text: string) {
    const rendered = renderWithContactBook(<ContactsScreen />, { contacts });
    await userEvent.type(screen.getByRole('textbox', { name: 'Filter contacts' }), text);
    return rendered;
  }

  it('lists directory people below the local results; each can be called or saved', async () => {
    const { api } = await search('Al');
    const directory = await directorySection();
    expect(await within(directory).findByText('Alice Lindqvist')).toBeInTheDocument();
    expect(
      within(directory).getByText(/2002 \(work\) • \+46 70 123 45 67 \(mobile\)/),
    ).toBeVisible();
    expect(screen.getByText('Alina Berg', { selector: '.list-card-title' })).toBeInTheDocument();
    expect(sentOf('search_directory').map((sent) => sent.args.query)).toEqual(['Al']);

    await userEvent.click(within(directory).getByRole('button', { name: 'Call Alan Okafor' }));
    expect(api.makeCall).toHaveBeenCalledWith('2417');
    await userEvent.click(
      within(directory).getByRole('button', { name: 'Save Alice Lindqvist to Contacts' }),
    );
    expect(api.addContact).toHaveBeenCalledWith('Alice Lindqvist', '2002', undefined);
    expect(screen.getByText('Alice Lindqvist', { selector: '.list-card-title' })).toBeVisible();
    expect(
      within(directory).getByRole('button', { name: 'Alice Lindqvist is in Contacts' }),
    ).toBeDisabled();
  });

  it('says quietly when the directory cannot be reached, and keeps the local results', async () => {
    host.answers.search_directory = () => ({
      status: 'failed',
      problem: 'unreachable',
      detail: '',
    });
    await search('Alin');
    const directory = await directorySection();
    expect(
      await within(directory).findByText('The directory cannot be reached right now.'),
    ).toBeInTheDocument();
    expect(screen.getByText('Alina Berg', { selector: '.list-card-title' })).toBeInTheDocument();
  });

  it.each([
    ['one character', 'A', () => {}],
    ['no host', 'Alice', () => host.remove()],
  ])('shows no directory for %s', async (_, text, takeAway) => {
    takeAway();
    await search(text);
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(screen.queryByRole('region', { name: 'Directory' })).not.toBeInTheDocument();
    expect(sentOf('search_directory')).toHaveLength(0);
  });
});

describe('Keypad suggestions', () => {
  const rows = () =>
    within(screen.getByRole('list', { name: 'Suggestions' }))
      .getAllByRole('button')
      .map((row) => row.textContent);

  it('offer a directory colleague by the number the digits are part of, beside a recent call', async () => {
    const history = [
      { id: 'h1', name: 'Pat', number: '4567', type: 'incoming', timestamp: '10:00' } as const,
    ];
    const { api } = renderWithSip(<DialerScreen />, { currentNumber: '4567', history });
    await waitFor(() => expect(rows()).toHaveLength(2));
    expect(rows()).toEqual([
      'PAPat4567 • Previous dial→',
      'Alice Lindqvist+46 70 123 45 67 • Directory→',
    ]);
    await userEvent.click(screen.getByRole('button', { name: /Alice Lindqvist/ }));
    expect(api.setCurrentNumber).toHaveBeenCalledWith('+46 70 123 45 67');
  });
});

describe('the Call screen', () => {
  it("shows the directory's name for the call's number only", () => {
    const call = renderWithSip(<CallScreen />, {
      callState: 'Incoming',
      callerName: 'Incoming Caller',
      callerNumber: '2002',
      directoryCaller: { number: '2417', name: 'Alan Okafor' },
    });
    expect(screen.getByText('Incoming Caller')).toBeInTheDocument();
    call.setApi({ directoryCaller: { number: '2002', name: 'Alice Lindqvist' } });
    expect(screen.getByText('Alice Lindqvist')).toBeInTheDocument();
  });
});

describe('Settings > Directory', () => {
  const field = (name: string) => screen.getByLabelText(name);

  it('says the directory is off in a plain browser', () => {
    host.remove();
    renderWithSip(<DirectoryCard />);
    expect(screen.getByText(/in a web browser it is off/)).toBeInTheDocument();
    expect(screen.queryByLabelText('Server')).not.toBeInTheDocument();
  });

  it('fills Active Directory in one click, and saves the password only to the secret store', async () => {
    renderWithSip(<DirectoryCard />);
    expect(field('Name Attribute')).toHaveValue('cn');
    await userEvent.click(screen.getByRole('button', { name: 'Active Directory' }));
    expect(field('Name Attribute')).toHaveValue('displayName');
    expect(field('Number Attributes')).toHaveValue('telephoneNumber, mobile, homePhone, ipPhone');
    await userEvent.type(field('Bind DN'), 'CN=Phone,DC=example,DC=com');
    await userEvent.type(field('Bind Password'), 's3cret!');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));

    expect(await screen.findByText('Directory settings saved.')).toBeInTheDocument();
    expect(sentOf('save_directory_password')).toEqual([
      { cmd: 'save_directory_password', args: { password: 's3cret!' } },
    ]);
    const stored = localStorage.getItem('sip_directory')!;
    expect(JSON.parse(stored)).toMatchObject({
      url: 'ldaps://ldap.example.com',
      bindDn: 'CN=Phone,DC=example,DC=com',
      nameAttribute: 'displayName',
      numberAttributes: ['telephoneNumber', 'mobile', 'homePhone', 'ipPhone'],
    });
    expect(Object.values(localStorage).join()).not.toContain('s3cret!');
  });

  it('tests what is typed and says what to change', async () => {
    host.answers.test_directory = () => ({ status: 'failed', problem: 'credentials', detail: '' });
    renderWithSip(<DirectoryCard />);
    await userEvent.clear(field('Server'));
    await userEvent.type(field('Server'), 'ldap://127.0.0.1:3389');
    await userEvent.click(screen.getByRole('button', { name: 'Test Connection' }));
    expect(await screen.findByText(/refused the bind DN and password/)).toBeInTheDocument();
    expect(sentOf('test_directory')[0].args).toMatchObject({
      config: { url: 'ldap://127.0.0.1:3389' },
    });
  });

  it('refuses settings that cannot work, before anything is sent', async () => {
    renderWithSip(<DirectoryCard />);
    await userEvent.clear(field('Server'));
    await userEvent.type(field('Server'), 'https://ldap.example.com');
    expect(screen.getByText(/must look like ldap:\/\/host/)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Test Connection' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Save' })).toBeDisabled();
  });
});
