import { describe, expect, it } from 'vitest';
import {
  ACTIVE_DIRECTORY_SCHEMA,
  DEFAULT_DIRECTORY_CONFIG,
  directoryConfigFrom,
} from './directoryConfig';

const server = { url: 'ldap://ldap.example.com:389', baseDn: 'dc=example,dc=com' };

describe('directory settings from stored or provisioned JSON', () => {
  it('takes the defaults for members left out, and keeps an Active Directory set-up', () => {
    expect(directoryConfigFrom(server)).toEqual({ ...DEFAULT_DIRECTORY_CONFIG, ...server });
    const ad = {
      ...server,
      url: 'ldaps://[::1]:636',
      ...ACTIVE_DIRECTORY_SCHEMA,
      bindDn: 'CN=Phone',
    };
    expect(directoryConfigFrom(ad)).toMatchObject({
      nameAttribute: 'displayName',
      bindDn: 'CN=Phone',
    });
    expect(directoryConfigFrom({})).toEqual(DEFAULT_DIRECTORY_CONFIG);
  });

  it.each([
    [
      'a server of another scheme',
      { url: 'http://ldap.example.com' },
      'ldap://host or ldaps://host',
    ],
    ['a server with a path or query', { url: 'ldap://h/dc=x??sub' }, 'ldap://host or ldaps://host'],
    ['a port out of range', { url: 'ldap://h:70000' }, 'between 1 and 65535'],
    ['StartTLS on ldaps://', { url: 'ldaps://h', startTls: true }, 'StartTLS is for ldap://'],
    ['StartTLS that is not a switch', { startTls: 'yes' }, 'startTls is not true or false'],
    ['no base DN', { baseDn: ' ' }, 'base DN'],
    ['a filter without the search text', { filter: '(cn=*)' }, 'must contain {query}'],
    ['a filter closed early', { filter: '(cn={query}))(|(uid=*)' }, 'one parenthesised'],
    ['a filter left open', { filter: '(&(cn={query})' }, 'one parenthesised'],
    ['a name attribute that is a filter', { nameAttribute: 'cn)(uid=*' }, 'one attribute name'],
    ['no number attributes', { numberAttributes: [] }, 'at least one number attribute'],
    ['a number attribute list of other things', { numberAttributes: [1] }, 'not a list of names'],
    ['a bad number attribute', { numberAttributes: ['mobile', 'x y'] }, '"x y" is not'],
    ['a member that is not text', { bindDn: { dn: 'x' } }, "directory's bindDn is not text"],
    ['something other than an object', null, 'not an object'],
  ])('refuses %s, saying why', (_, changes, words) => {
    const value = changes === null ? null : { ...server, ...changes };
    expect(() => directoryConfigFrom(value)).toThrow(words);
  });
});
