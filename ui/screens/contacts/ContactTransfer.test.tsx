import { act, cleanup, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SEED_CONTACTS } from '../../engine/seeds';
import { ContactsScreen } from '../ContactsScreen';
import { ContactFileDrop } from '../shell/ContactFileDrop';
import { renderWithContactBook } from './renderBook';

const vcf = (text: string, name = 'people.vcf') => new File([text], name, { type: 'text/vcard' });
const card = (lines: string) => `BEGIN:VCARD\r\nVERSION:3.0\r\n${lines}\r\nEND:VCARD\r\n`;
const PEOPLE = vcf(
  card('FN:Nina New\r\nTEL;TYPE=CELL:0701') +
    card('FN:Seed Again\r\nTEL:2001') + // the number of a seed contact
    card('FN:Nobody Reachable'),
);

function renderScreen(overrides = {}) {
  return renderWithContactBook(<ContactsScreen />, { contacts: [...SEED_CONTACTS], ...overrides });
}

async function importFile(file: File) {
  const user = userEvent.setup();
  await user.click(screen.getByRole('button', { name: 'Contacts menu' }));
  await user.click(screen.getByRole('menuitem', { name: 'Import' }));
  await user.upload(screen.getByLabelText('Contacts file to import'), file);
  return { user, dialog: await screen.findByRole('dialog', { name: 'Import Contacts' }) };
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('importing from the header menu', { timeout: 20_000 }, () => {
  it('previews new contacts, duplicates and what was not understood, and stores only on Import', async () => {
    const view = renderScreen();
    const { user, dialog } = await importFile(PEOPLE);

    expect(within(dialog).getByText('people.vcf')).toBeInTheDocument();
    expect(within(dialog).getByText('1 new contact')).toBeInTheDocument();
    expect(
      within(dialog).getByRole('group', { name: '1 number is already in Contacts' }),
    ).toBeInTheDocument();
    const problems = within(dialog).getByRole('region', { name: '1 entry not understood' });
    expect(problems).toHaveTextContent('Card 3 (Nobody Reachable)no phone number');
    expect(view.api.importContacts).not.toHaveBeenCalled();

    await user.click(within(dialog).getByRole('radio', { name: /Update them/ }));
    await user.click(within(dialog).getByRole('button', { name: 'Import' }));
    expect(view.api.importContacts).toHaveBeenCalledWith(
      [
        { name: 'Nina New', number: '0701' },
        { name: 'Seed Again', number: '2001' },
      ],
      'update',
    );
    expect(view.api.setAlertMessage).toHaveBeenCalledWith('2 contacts imported.');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('a file that cannot be imported says why, and nothing is stored', async () => {
    const view = renderScreen();
    const { dialog } = await importFile(new File(['Name,E-mail Address\nAnn,a@x\n'], 'mail.csv'));

    expect(within(dialog).getByRole('alert')).toHaveTextContent(
      '"mail.csv" cannot be imported. The file has no phone number column (such as "Phone 1 - Value" or "Mobile Phone"). Nothing was imported.',
    );
    expect(within(dialog).getByRole('button', { name: 'Choose Another File' })).toBeInTheDocument();
    expect(view.api.importContacts).not.toHaveBeenCalled();
  });

  it('storage that refuses the import keeps the preview open and says nothing was imported', async () => {
    renderScreen({ importContacts: vi.fn(() => false) });
    const { user, dialog } = await importFile(PEOPLE);

    await user.click(within(dialog).getByRole('button', { name: 'Import' }));
    expect(within(dialog).getByRole('alert')).toHaveTextContent(
      /^Nothing was imported: the contacts could not be stored\./,
    );
  });
});

it('a vCard dropped on the window shows the Contacts tab with its preview', async () => {
  const showTab = vi.fn();
  renderWithContactBook(
    <>
      <ContactFileDrop onShowTab={showTab} />
      <ContactsScreen />
    </>,
    { contacts: [...SEED_CONTACTS] },
  );
  const drop = new Event('drop', { cancelable: true });
  Object.defineProperty(drop, 'dataTransfer', { value: { types: ['Files'], files: [PEOPLE] } });
  act(() => void window.dispatchEvent(drop));

  expect(drop.defaultPrevented).toBe(true);
  expect(showTab).toHaveBeenCalledWith('contacts');
  expect(await screen.findByText('1 new contact')).toBeInTheDocument();
});

it('exports every contact as the chosen file through an ordinary download', async () => {
  const user = userEvent.setup();
  const saved: Blob[] = [];
  URL.createObjectURL = vi.fn((blob: Blob) => (saved.push(blob), 'blob:contacts'));
  URL.revokeObjectURL = vi.fn();
  const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
    this: HTMLAnchorElement,
  ) {
    expect([this.download, this.href]).toEqual(['contacts.csv', 'blob:contacts']);
  });
  renderScreen();

  await user.click(screen.getByRole('button', { name: 'Contacts menu' }));
  await user.click(screen.getByRole('menuitem', { name: 'Export' }));
  await user.click(screen.getByRole('button', { name: 'CSV (.csv)' }));
  expect(click).toHaveBeenCalledOnce();
  const text = await saved[0].text();
  expect(text.split('\r\n').slice(0, 2)).toEqual([
    'Name,Phone 1 - Value,E-mail 1 - Value',
    'PC Zovuzudod,2001,',
  ]);
  expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
});
