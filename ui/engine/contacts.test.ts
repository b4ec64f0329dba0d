import { describe, expect, it } from 'vitest';
import { addContact, deleteContact, sortContacts, updateContact } from './contacts';
import { SEED_CONTACTS } from './seeds';
import type { Contact } from './types';
import { SORTED_SEED_CONTACT_NAMES } from '../testing/seedContacts';

describe('contacts', () => {
  it('sorts the seeds by name with the locale comparison', () => {
    expect(sortContacts(SEED_CONTACTS).map((c) => c.name)).toEqual(SORTED_SEED_CONTACT_NAMES);
  });

  it('keeps the earlier relative order of equal names', () => {
    const list: Contact[] = [
      { id: '2', name: 'Sam', number: '2' },
      { id: '1', name: 'Ann', number: '1' },
      { id: '3', name: 'Sam', number: '3' },
    ];
    expect(sortContacts(list).map((c) => c.id)).toEqual(['1', '2', '3']);
  });

  it('adds a trimmed contact with a time-based id and leaves out a blank e-mail', () => {
    const list = addContact([], '  Zed  ', ' 555 ', '   ', 1700000000000);
    expect(list).toEqual([{ id: 'c-1700000000000', name: 'Zed', number: '555' }]);
    const withMail = addContact(list, 'Amy', '1', ' amy@example.org ', 1700000000000);
    expect(withMail.map((c) => c.name)).toEqual(['Amy', 'Zed']);
    expect(withMail[0]).toEqual({
      id: 'c-1700000000001',
      name: 'Amy',
      number: '1',
      email: 'amy@example.org',
    });
  });

  it.each(['Aaron', 'Sam', 'sam', 'Zed', 'Émile'])(
    'adding %j to a sorted list places it as a full stable sort would',
    (name) => {
      const list = sortContacts(
        ['Sam', 'Bea', 'Sam', 'Émile', 'Zed', 'ann'].map((n, i) => ({
          id: `${i}`,
          name: n,
          number: '1',
        })),
      );
      const added = addContact(list, name, '2', undefined, 1);
      expect(added).toEqual(sortContacts([...list, { id: 'c-1', name, number: '2' }]));
    },
  );

  it('updates by id, re-sorting, and ignores an unknown id', () => {
    const list: Contact[] = [
      { id: 'a', name: 'Ann', number: '1', email: 'a@x.org' },
      { id: 'b', name: 'Bea', number: '2' },
    ];
    const updated = updateContact(list, { id: 'a', name: ' Zoe ', number: '9', email: ' ' });
    expect(updated).toEqual([
      { id: 'b', name: 'Bea', number: '2' },
      { id: 'a', name: 'Zoe', number: '9' },
    ]);
    expect(updateContact(list, { id: 'nope', name: 'X', number: '0' })).toEqual(list);
  });

  it('deletes every contact with the id and keeps the order', () => {
    const list: Contact[] = [
      { id: 'b', name: 'Bea', number: '2' },
      { id: 'a', name: 'Ann', number: '1' },
      { id: 'c', name: 'Cy', number: '3' },
    ];
    expect(deleteContact(list, 'a').map((c) => c.id)).toEqual(['b', 'c']);
  });
});
