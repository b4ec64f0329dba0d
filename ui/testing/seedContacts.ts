/**
 * The seed contacts' names as the address book lists them (sorted by name), written out by hand
 * so that the order is checked against what a user sees rather than worked out by the code.
 */
export const SORTED_SEED_CONTACT_NAMES = [
  'Mobile Zovuzudod',
  'NEW APP Mobile',
  'NEW APP PC',
  'NEW APP WEB',
  'PC Micro SIP',
  'PC Zovuzudod',
];
