import { SEED_HISTORY } from '../ui/engine/seeds';

/** The seeded calls with one more ahead of them: a call with notes, to show the notes sign and box. */
export const HISTORY_WITH_NOTES = [
  {
    id: 'h-notes',
    name: 'Unknown',
    number: '+8801711234567',
    type: 'incoming',
    timestamp: '11:02 AM',
    duration: 75,
    notes: 'Asked for the new price list.\nCall back after lunch.',
  },
  ...SEED_HISTORY,
];
