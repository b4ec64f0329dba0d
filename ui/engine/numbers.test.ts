import { describe, expect, it } from 'vitest';
import { findContactByNumber, normalizeNumber } from './numbers';

describe('normalizeNumber', () => {
  it.each([
    ['', ''],
    [undefined, ''],
    [null, ''],
    ['no digits here', ''],
    ['+880 1712-345678', '01712345678'],
    ['8801712345678', '01712345678'],
    ['01712345678', '01712345678'],
    ['(020) 7946-0880', '02079460880'],
    ['1880123', '1880123'],
    ['*2001#', '2001'],
  ])('%j gives %j', (input, expected) => {
    expect(normalizeNumber(input)).toBe(expected);
  });
});

describe('findContactByNumber', () => {
  const contacts = [
    { id: 'a', name: 'Alice Office', number: '017-1234' },
    { id: 'b', name: 'Bob', number: '(017) 1234' },
  ];

  it('takes the first contact in list order among equal normalized numbers', () => {
    expect(findContactByNumber(contacts, '+0171234')?.id).toBe('a');
  });

  it('matches a caller written with the 880 prefix against the national form', () => {
    const list = [{ id: 'c', name: 'Cara', number: '01712345678' }];
    expect(findContactByNumber(list, '+8801712345678')?.name).toBe('Cara');
    expect(findContactByNumber(list, '1712345678')).toBeUndefined();
  });
});
