import { cleanup, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SEED_CONTACTS, SEED_HISTORY } from '../engine/seeds';
import type { HistoryEntry } from '../engine/types';
import { renderWithContactBook } from './contacts/renderBook';
import { RecentsScreen } from './RecentsScreen';

const seeds = () => ({
  contacts: SEED_CONTACTS.map((contact) => ({ ...contact })),
  history: SEED_HISTORY.map((entry) => ({ ...entry })),
});

const call = (changes: Partial<HistoryEntry>): HistoryEntry => ({
  id: 'h-1',
  name: 'Unknown',
  number: '01711234567',
  type: 'incoming',
  timestamp: '08:05 AM',
  ...changes,
});

const cards = () => screen.queryAllByRole('listitem');
const title = (card: HTMLElement) => card.querySelector<HTMLElement>('.list-card-title')!;

async function openEntry(user: ReturnType<typeof userEvent.setup>, index = 0) {
  await user.click(title(cards()[index]));
  return screen.getByRole('dialog');
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('RecentsScreen', () => {
  it('shows the seed history in stored order with durations and the missed call in the error colour', () => {
    renderWithContactBook(<RecentsScreen />, seeds());
    const [incoming, outgoing, missed] = cards();
    expect(cards()).toHaveLength(3);

    expect(title(incoming)).toHaveTextContent('Mobile Zovuzudod');
    expect(within(incoming).getByRole('img', { name: 'Incoming call' })).toBeInTheDocument();
    expect(within(incoming).getByText('45s')).toBeInTheDocument();
    expect(title(incoming).style.color).toBe('');

    expect(title(outgoing)).toHaveTextContent('PC Micro SIP');
    expect(within(outgoing).getByRole('img', { name: 'Outgoing call' })).toBeInTheDocument();
    expect(within(outgoing).getByText('2m 0s')).toBeInTheDocument();

    expect(title(missed)).toHaveTextContent('NEW APP WEB');
    expect(within(missed).getByRole('img', { name: 'Missed call' })).toBeInTheDocument();
    expect(title(missed).style.color).toBe('var(--android-tertiary)');
    expect(within(missed).getByText('Yesterday')).toBeInTheDocument();
    expect(missed.querySelector('.call-duration')).toBeNull();
  });

  it('calls back from the card without opening the entry', async () => {
    const user = userEvent.setup();
    const { api } = renderWithContactBook(<RecentsScreen />, seeds());
    await user.click(within(cards()[1]).getByRole('button', { name: 'Call back' }));
    expect(api.makeCall).toHaveBeenCalledWith('2006');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('names an international number after the contact stored in national form', async () => {
    const user = userEvent.setup();
    renderWithContactBook(<RecentsScreen />, {
      contacts: [{ id: 'c-1', name: 'Rafiq Ahmed', number: '01711 234567' }],
      history: [call({ number: '+8801711234567', name: 'Unknown' })],
    });
    expect(title(cards()[0])).toHaveTextContent('Rafiq Ahmed');
    const dialog = await openEntry(user);
    expect(within(dialog).getByRole('heading', { name: 'Rafiq Ahmed' })).toBeInTheDocument();
    expect(
      within(dialog).getByRole('button', { name: 'Edit Contact Details' }),
    ).toBeInTheDocument();
    expect(
      within(dialog).queryByRole('button', { name: 'Add to Contacts' }),
    ).not.toBeInTheDocument();
  });

  it.each([
    ['Unknown', ''],
    ['Unknown Contact', ''],
    ['01711234567', ''],
    ['Incoming Caller', 'Incoming Caller'],
  ])('"Add to Contacts" from an entry named %j offers the name %j', async (name, offered) => {
    const user = userEvent.setup();
    renderWithContactBook(<RecentsScreen />, { contacts: [], history: [call({ name })] });
    await user.click(
      within(await openEntry(user)).getByRole('button', { name: 'Add to Contacts' }),
    );

    const form = screen.getByRole('dialog', { name: 'Save to Contacts' });
    expect(within(form).getByLabelText('Contact Name')).toHaveValue(offered);
    expect(within(form).getByLabelText('Contact Name')).toHaveFocus();
    expect(within(form).getByLabelText('Extension / Number')).toHaveValue('01711234567');
    expect(within(form).getByLabelText('Extension / Number')).toHaveAttribute('readonly');
    expect(within(form).getByLabelText('Email (Optional)')).toHaveValue('');
  });

  it('renames the entry at once when it is saved as a contact, and back when that contact is deleted', async () => {
    const user = userEvent.setup();
    const { api } = renderWithContactBook(<RecentsScreen />, {
      contacts: [],
      history: [call({ name: 'Unknown' })],
    });
    await user.click(
      within(await openEntry(user)).getByRole('button', { name: 'Add to Contacts' }),
    );
    await user.type(screen.getByLabelText('Contact Name'), 'Courier Desk');
    await user.click(screen.getByRole('button', { name: 'Save Contact' }));

    expect(api.addContact).toHaveBeenCalledWith('Courier Desk', '01711234567', undefined);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(title(cards()[0])).toHaveTextContent('Courier Desk');

    const dialog = await openEntry(user);
    expect(
      within(dialog).queryByRole('button', { name: 'Add to Contacts' }),
    ).not.toBeInTheDocument();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    await user.click(within(dialog).getByRole('button', { name: 'Delete Contact' }));
    expect(confirm).toHaveBeenCalledWith('Are you sure you want to delete Courier Desk?');
    expect(api.deleteContact).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog')).toBeInTheDocument();

    confirm.mockReturnValue(true);
    await user.click(within(dialog).getByRole('button', { name: 'Delete Contact' }));
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(title(cards()[0])).toHaveTextContent('Unknown');
  });

  it('edits the matching contact with the number fixed', async () => {
    const user = userEvent.setup();
    const { api } = renderWithContactBook(<RecentsScreen />, seeds());
    await user.click(
      within(await openEntry(user, 1)).getByRole('button', { name: 'Edit Contact Details' }),
    );

    const form = screen.getByRole('dialog', { name: 'Edit Contact' });
    expect(within(form).getByLabelText('Extension / Number')).toHaveValue('2006');
    await user.type(within(form).getByLabelText('Extension / Number'), '9');
    expect(within(form).getByLabelText('Extension / Number')).toHaveValue('2006');
    await user.clear(within(form).getByLabelText('Contact Name'));
    await user.type(within(form).getByLabelText('Contact Name'), 'Front Desk');
    await user.type(within(form).getByLabelText('Email (Optional)'), 'desk@example.org');
    await user.click(within(form).getByRole('button', { name: 'Save Changes' }));

    expect(api.updateContact).toHaveBeenCalledWith({
      id: '5',
      name: 'Front Desk',
      number: '2006',
      email: 'desk@example.org',
    });
    expect(title(cards()[1])).toHaveTextContent('Front Desk');
  });

  it('shows call notes as a sign on the card and a box in the dialog, with a dark avatar in the light theme', async () => {
    const user = userEvent.setup();
    renderWithContactBook(<RecentsScreen />, {
      contacts: [],
      history: [call({ name: 'Courier', notes: 'Parcel at gate\nCall before 5', duration: 61 })],
    });
    expect(within(cards()[0]).getByLabelText('Call notes')).toHaveAttribute(
      'title',
      'Parcel at gate\nCall before 5',
    );
    expect(within(cards()[0]).getByText('1m 1s')).toBeInTheDocument();

    const dialog = await openEntry(user);
    expect(within(dialog).getByText('Call Notes')).toBeInTheDocument();
    expect(within(dialog).getByText(/Parcel at gate/).textContent).toBe(
      'Parcel at gate\nCall before 5',
    );
    expect(document.documentElement).not.toHaveClass('dark');
    // "Courier" sums to 729, hue 320: the dark hsl(320, 40%, 25%).
    expect(dialog.querySelector<HTMLElement>('.avatar')!.style.backgroundColor).toBe(
      'rgb(89, 38, 72)',
    );
  });

  it('marks a call that Do Not Disturb turned away', () => {
    renderWithContactBook(<RecentsScreen />, {
      contacts: [],
      history: [call({ type: 'missed', doNotDisturb: true }), call({ id: 'h-2', type: 'missed' })],
    });
    expect(within(cards()[0]).getByTitle('Turned away by Do Not Disturb')).toHaveTextContent('DND');
    expect(within(cards()[1]).queryByText('DND')).not.toBeInTheDocument();
  });

  it('clears the history at once', async () => {
    const user = userEvent.setup();
    const view = renderWithContactBook(<RecentsScreen />, seeds());
    vi.mocked(view.api.clearHistory).mockImplementation(() => view.setApi({ history: [] }));

    await user.click(screen.getByRole('button', { name: 'Clear History' }));
    expect(view.api.clearHistory).toHaveBeenCalledTimes(1);
    expect(cards()).toHaveLength(0);
    expect(screen.getByText('No recent calls')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Clear History' })).not.toBeInTheDocument();
  });
});
