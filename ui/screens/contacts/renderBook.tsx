import type { ReactElement } from 'react';
import { vi } from 'vitest';
import * as book from '../../engine/contacts';
import type { SipApi } from '../../engine/types';
import { renderWithSip } from '../../testing/fakeSip';
import { ThemeProvider } from '../../theme/ThemeProvider';

/**
 * Renders a screen under the theme and a fake engine whose contact actions really change
 * `contacts` (with the engine's own list rules), so a test sees names and lists follow its steps.
 */
export function renderWithContactBook(ui: ReactElement, overrides: Partial<SipApi> = {}) {
  const view = renderWithSip(<ThemeProvider>{ui}</ThemeProvider>, {
    addContact: vi.fn((name: string, number: string, email?: string) =>
      view.setApi({ contacts: book.addContact(view.api.contacts, name, number, email) }),
    ),
    updateContact: vi.fn((contact) =>
      view.setApi({ contacts: book.updateContact(view.api.contacts, contact) }),
    ),
    deleteContact: vi.fn((id: string) =>
      view.setApi({ contacts: book.deleteContact(view.api.contacts, id) }),
    ),
    ...overrides,
  });
  return view;
}
