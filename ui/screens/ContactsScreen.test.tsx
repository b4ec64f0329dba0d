import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { SEED_CONTACTS } from '../engine/seeds';
import type { Contact } from '../engine/types';
import { useTheme } from '../theme/ThemeProvider';
import { ContactsScreen } from './ContactsScreen';
import { contactMatchesQuery } from './contacts/contactSearch';
import { renderWithContactBook } from './contacts/renderBook';
import { SORTED_SEED_CONTACT_NAMES } from '../testing/seedContacts';

const seedContacts = (): Contact[] => SEED_CONTACTS.map((contact) => ({ ...contact }));

function shownNames(): string[] {
  return screen
    .queryAllByRole('listitem')
    .map((card) => card.querySelector('.list-card-title')!.textContent!);
}

function card(name: string): HTMLElement {
  return screen
    .getByText(name, { selector: '.list-card-title' })
    .closest<HTMLElement>('.list-card')!;
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  document.documentElement.classList.remove('dark');
});

describe('contactMatchesQuery', () => {
  const contact = (number: string, name = 'Jane Doe'): Contact => ({ id: 'x', name, number });
  it.each([
    ['name in any case', contact('104'), 'jAnE', true],
    ['empty query', contact('104'), '', true],
    [
      'international form finds the national number',
      contact('01711234567'),
      '+8801711234567',
      true,
    ],
    [
      'digits inside a number written with spaces and signs',
      contact('+1 (555) 010-2030'),
      '5550102',
      true,
    ],
    ['digits against a plain number', contact('5550102030'), '010 20', true],
    ['letters matching neither name nor number', contact('104'), 'zed', false],
    ['letters found literally in the stored number', contact('104 ext'), 'ext', true],
    ['digits that the number does not hold', contact('104'), '105', false],
  ])('%s', (_case, subject, query, matches) => {
    expect(contactMatchesQuery(subject, query)).toBe(matches);
  });
});

describe('ContactsScreen', () => {
  it('lists the seed contacts by name and filters them as the user types', async () => {
    const user = userEvent.setup();
    renderWithContactBook(<ContactsScreen />, { contacts: seedContacts() });

    expect(shownNames()).toEqual(SORTED_SEED_CONTACT_NAMES);
    await user.type(screen.getByPlaceholderText('Filter directory contacts...'), 'mobile');
    expect(shownNames()).toEqual(['Mobile Zovuzudod', 'NEW APP Mobile']);

    await user.clear(screen.getByPlaceholderText('Filter directory contacts...'));
    await user.type(screen.getByPlaceholderText('Filter directory contacts...'), 'nobody');
    expect(shownNames()).toEqual([]);
    expect(screen.getByText('No contacts found')).toBeInTheDocument();
  });

  it('finds a national number from its international form', async () => {
    const user = userEvent.setup();
    renderWithContactBook(<ContactsScreen />, {
      contacts: [...seedContacts(), { id: 'c-1', name: 'Rafiq Ahmed', number: '01711 234567' }],
    });
    await user.type(screen.getByPlaceholderText('Filter directory contacts...'), '+8801711234567');
    expect(shownNames()).toEqual(['Rafiq Ahmed']);
  });

  it('shows "No contacts found" for an empty address book', () => {
    renderWithContactBook(<ContactsScreen />, { contacts: [] });
    expect(screen.getByText('No contacts found')).toBeInTheDocument();
  });

  it('calls from the card button without opening the contact', async () => {
    const user = userEvent.setup();
    const { api } = renderWithContactBook(<ContactsScreen />, { contacts: seedContacts() });
    await user.click(screen.getByRole('button', { name: 'Call NEW APP PC' }));
    expect(api.makeCall).toHaveBeenCalledWith('2005');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('opens a contact and calls it from the dialog, which then closes', async () => {
    const user = userEvent.setup();
    const { api } = renderWithContactBook(<ContactsScreen />, { contacts: seedContacts() });
    await user.click(card('PC Micro SIP'));
    const dialog = screen.getByRole('dialog', { name: 'PC Micro SIP' });
    expect(within(dialog).getByText('2006')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Call Number' }));
    expect(api.makeCall).toHaveBeenCalledWith('2006');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('opens a contact from the keyboard, but not when its call button is pressed', async () => {
    const user = userEvent.setup();
    const { api } = renderWithContactBook(<ContactsScreen />, { contacts: seedContacts() });
    await user.tab(); // the menu button
    await user.tab(); // the add button
    await user.tab(); // the search field
    await user.tab(); // the first card
    expect(within(card('Mobile Zovuzudod')).getAllByRole('button')[0]).toHaveFocus();
    await user.tab();
    await user.keyboard('{Enter}');
    expect(api.makeCall).toHaveBeenCalledWith('2002');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();

    await user.tab({ shift: true });
    await user.keyboard('{Enter}');
    expect(screen.getByRole('dialog', { name: 'Mobile Zovuzudod' })).toBeInTheDocument();
  });

  it('leaves everything as it was when the delete is cancelled, and deletes on OK', async () => {
    const user = userEvent.setup();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    const { api } = renderWithContactBook(<ContactsScreen />, { contacts: seedContacts() });

    await user.click(card('NEW APP WEB'));
    await user.click(screen.getByRole('button', { name: 'Delete Contact' }));
    expect(confirm).toHaveBeenCalledWith('Are you sure you want to delete NEW APP WEB?');
    expect(api.deleteContact).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog', { name: 'NEW APP WEB' })).toBeInTheDocument();
    expect(shownNames()).toHaveLength(6);

    confirm.mockReturnValue(true);
    await user.click(screen.getByRole('button', { name: 'Delete Contact' }));
    expect(api.deleteContact).toHaveBeenCalledWith('3');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(shownNames()).not.toContain('NEW APP WEB');
  });

  it('adds a contact, which takes its place in name order', async () => {
    const user = userEvent.setup();
    const { api } = renderWithContactBook(<ContactsScreen />, { contacts: seedContacts() });
    await user.click(screen.getByRole('button', { name: 'Add contact' }));
    const form = screen.getByRole('dialog', { name: 'New Contact' });

    // A name of spaces alone would be stored empty, so it is not submitted.
    await user.type(within(form).getByLabelText('Contact Name'), '   ');
    await user.type(within(form).getByLabelText('Extension / Number'), '2010');
    await user.click(within(form).getByRole('button', { name: 'Save Contact' }));
    expect(api.addContact).not.toHaveBeenCalled();

    await user.clear(within(form).getByLabelText('Contact Name'));
    await user.type(within(form).getByLabelText('Contact Name'), 'Lab Phone');
    await user.click(within(form).getByRole('button', { name: 'Save Contact' }));
    expect(api.addContact).toHaveBeenCalledWith('Lab Phone', '2010', undefined);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(shownNames().indexOf('Lab Phone')).toBe(0);

    // The form opens empty again.
    await user.click(screen.getByRole('button', { name: 'Add contact' }));
    expect(screen.getByLabelText('Contact Name')).toHaveValue('');
  });

  it('refuses an invalid e-mail through the form validation', async () => {
    const user = userEvent.setup();
    const { api } = renderWithContactBook(<ContactsScreen />, { contacts: [] });
    await user.click(screen.getByRole('button', { name: 'Add contact' }));
    await user.type(screen.getByLabelText('Contact Name'), 'Jane');
    await user.type(screen.getByLabelText('Extension / Number'), '104');
    await user.type(screen.getByLabelText('Email (Optional)'), 'not-an-address');
    await user.click(screen.getByRole('button', { name: 'Save Contact' }));
    expect(api.addContact).not.toHaveBeenCalled();
  });

  it('edits a contact and removes its e-mail when the field is emptied', async () => {
    const user = userEvent.setup();
    const { api } = renderWithContactBook(<ContactsScreen />, {
      contacts: [{ id: 'c-9', name: 'Jane Doe', number: '104', email: 'jane@example.org' }],
    });
    expect(within(card('Jane Doe')).getByText('•')).toBeInTheDocument();

    await user.click(card('Jane Doe'));
    expect(within(screen.getByRole('dialog')).getByText('jane@example.org')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Edit Contact Details' }));

    const form = screen.getByRole('dialog', { name: 'Edit Contact' });
    expect(within(form).getByLabelText('Contact Name')).toHaveValue('Jane Doe');
    expect(within(form).getByLabelText('Extension / Number')).toHaveValue('104');
    await user.clear(within(form).getByLabelText('Email (Optional)'));
    await user.click(within(form).getByRole('button', { name: 'Save Changes' }));

    expect(api.updateContact).toHaveBeenCalledWith({
      id: 'c-9',
      name: 'Jane Doe',
      number: '104',
      email: undefined,
    });
    expect(within(card('Jane Doe')).queryByText('•')).not.toBeInTheDocument();
    await user.click(card('Jane Doe'));
    expect(
      within(screen.getByRole('dialog')).queryByText('jane@example.org'),
    ).not.toBeInTheDocument();
  });

  it('recolours the avatars of the list and of an open dialog at once on a theme switch', async () => {
    function DarkSwitch() {
      const { setTheme } = useTheme();
      return <button onClick={() => setTheme('dark')}>Go dark</button>;
    }
    const user = userEvent.setup();
    renderWithContactBook(
      <>
        <DarkSwitch />
        <ContactsScreen />
      </>,
      { contacts: seedContacts() },
    );
    const listAvatar = () => card('PC Zovuzudod').querySelector<HTMLElement>('.avatar')!;
    const dialogAvatar = () => screen.getByRole('dialog').querySelector<HTMLElement>('.avatar')!;

    expect(listAvatar()).toHaveTextContent('PZ');
    expect(listAvatar().style.backgroundColor).toBe('rgb(212, 212, 247)'); // hsl(240, 70%, 90%)
    await user.click(card('PC Zovuzudod'));
    expect(dialogAvatar().style.backgroundColor).toBe('rgb(212, 212, 247)');

    await user.click(screen.getByRole('button', { name: 'Go dark' }));
    expect(listAvatar().style.backgroundColor).toBe('rgb(38, 38, 89)'); // hsl(240, 40%, 25%)
    expect(dialogAvatar().style.backgroundColor).toBe('rgb(38, 38, 89)');
  });

  it('keeps only the cards in view in the document, and shows later ones on scrolling', () => {
    // Rows as tall as a real card, in the 800 px scroll area of the test set-up.
    Object.defineProperty(HTMLLIElement.prototype, 'offsetHeight', {
      configurable: true,
      get: () => 66,
    });
    onTestFinished(() => {
      delete (HTMLLIElement.prototype as { offsetHeight?: number }).offsetHeight;
    });
    const contacts = Array.from({ length: 1000 }, (_, i) => ({
      id: String(i),
      name: `Contact ${String(i).padStart(4, '0')}`,
      number: String(1000 + i),
    }));
    renderWithContactBook(<ContactsScreen />, { contacts });
    expect(shownNames()[0]).toBe('Contact 0000');
    expect(shownNames().length).toBeLessThan(30);

    const scroller = document.querySelector<HTMLElement>('.screen-scroll')!;
    act(() => {
      scroller.scrollTop = 740 * 74; // card 740 at the top (66 px high, 8 px apart)
      fireEvent.scroll(scroller);
    });
    expect(shownNames()).toContain('Contact 0745');
    expect(shownNames()).not.toContain('Contact 0000');
    expect(shownNames().length).toBeLessThan(30);
  });
});
