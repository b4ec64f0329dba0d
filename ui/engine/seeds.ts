import { buildSettings } from '../settings';
import { StoredDefaults } from './storage';
import type { Contact, HistoryEntry, SipConfig } from './types';

export const SEED_CONTACTS: readonly Contact[] = [
  { id: '1', name: 'PC Zovuzudod', number: '2001' },
  { id: '2', name: 'Mobile Zovuzudod', number: '2002' },
  { id: '3', name: 'NEW APP WEB', number: '2004' },
  { id: '4', name: 'NEW APP PC', number: '2005' },
  { id: '5', name: 'PC Micro SIP', number: '2006' },
  { id: '6', name: 'NEW APP Mobile', number: '2007' },
];

export const SEED_HISTORY: readonly HistoryEntry[] = [
  {
    id: 'h1',
    name: 'Mobile Zovuzudod',
    number: '2002',
    type: 'incoming',
    timestamp: '10:24 AM',
    duration: 45,
  },
  {
    id: 'h2',
    name: 'PC Micro SIP',
    number: '2006',
    type: 'outgoing',
    timestamp: '9:15 AM',
    duration: 120,
  },
  { id: 'h3', name: 'NEW APP WEB', number: '2004', type: 'missed', timestamp: 'Yesterday' },
];

export function defaultAccount(): SipConfig {
  const pbx = buildSettings.defaultPbxAddress;
  return {
    username: StoredDefaults.username,
    domain: pbx,
    password: buildSettings.defaultPassword,
    websocketUrl: `wss://${pbx}:8089/ws`,
  };
}

/** A phone still on the default account's extension (or on none) has not been provisioned. */
export const isProvisionedAccount = (account: SipConfig) =>
  !!account.username && account.username !== StoredDefaults.username;
