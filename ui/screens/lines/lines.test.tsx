import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Presence } from '../../engine/presence';
import type { LineState } from '../../engine/presenceStore';
import type { Contact } from '../../engine/types';
import { fakePresence, renderWithSip } from '../../testing/fakeSip';
import { ContactCard } from '../contacts/ContactCard';
import { CallsCard } from '../settings/CallsCard';
import { WatchLineSwitch } from './WatchLineSwitch';

const bob: Contact = { id: 'c-bob', name: 'Bob Desk', number: '2002' };
const renderWith = (ui: React.ReactElement, presence: Presence) =>
  renderWithSip(ui, { contacts: [bob] }, {}, presence);

afterEach(cleanup);

describe('Watch Line', () => {
  it('switches the line of an extension on and off', () => {
    const presence = fakePresence();
    renderWith(<WatchLineSwitch contact={bob} />, presence);
    const watch = screen.getByRole('checkbox', { name: 'Watch Line' });
    expect(watch).not.toBeChecked();
    fireEvent.click(watch);
    expect(presence.setLineWatched).toHaveBeenCalledWith('c-bob', true);
    cleanup();
    const watching = fakePresence({ watchedLines: ['c-bob'] });
    renderWith(<WatchLineSwitch contact={bob} />, watching);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Watch Line' }));
    expect(watching.setLineWatched).toHaveBeenCalledWith('c-bob', false);
  });

  it('is not offered for a number that is no extension', () => {
    renderWith(<WatchLineSwitch contact={{ ...bob, number: '+1 555 0100' }} />, fakePresence());
    expect(screen.queryByRole('checkbox', { name: 'Watch Line' })).toBeNull();
  });

  it("says why a watched line's status stopped", () => {
    const presence = fakePresence({
      watchedLines: ['c-bob'],
      lines: {
        'c-bob': { status: 'stopped', ringing: null, reason: 'The PBX knows no such line.' },
      },
    });
    renderWith(<WatchLineSwitch contact={bob} />, presence);
    expect(screen.getByRole('checkbox', { name: 'Watch Line' })).toHaveAccessibleDescription(
      'Line status stopped: The PBX knows no such line.',
    );
  });

  it('cannot be switched on past 100 watched lines, and says why', () => {
    const others = Array.from({ length: 100 }, (_, i) => `c-${i}`);
    renderWith(<WatchLineSwitch contact={bob} />, fakePresence({ watchedLines: others }));
    const watch = screen.getByRole('checkbox', { name: 'Watch Line' });
    expect(watch).toBeDisabled();
    expect(watch).toHaveAccessibleDescription('At most 100 lines can be watched.');
  });
});

describe('line lamps', () => {
  it.each([
    ['unknown', 'Line status unknown'],
    ['idle', 'Line idle'],
    ['ringing', 'Line ringing'],
    ['busy', 'Line on a call'],
    ['stopped', 'Line status stopped'],
  ] as const)('name a %s line for screen readers on the contact card', (status, name) => {
    const presence = fakePresence({
      watchedLines: ['c-bob'],
      lines: { 'c-bob': { status, ringing: null } },
    });
    renderWith(
      <ContactCard contact={bob} dark={false} onOpen={() => {}} onCall={() => {}} />,
      presence,
    );
    expect(screen.getByRole('img', { name })).toHaveAttribute('data-line-status', status);
  });

  it('are not shown for a line that is not watched', () => {
    renderWith(
      <ContactCard contact={bob} dark={false} onOpen={() => {}} onCall={() => {}} />,
      fakePresence({ lines: { 'c-bob': { status: 'busy', ringing: null } } }),
    );
    expect(screen.queryByRole('img', { name: /^Line/ })).toBeNull();
  });
});

describe('Pick Up', () => {
  const ringingAt = (ringing: LineState['ringing'], pickupCode = '') =>
    fakePresence({
      watchedLines: ['c-bob'],
      lines: { 'c-bob': { status: 'ringing', ringing } },
      pickupCode,
    });
  const card = (onOpen = () => {}) => (
    <ContactCard contact={bob} dark={false} onOpen={onOpen} onCall={() => {}} />
  );
  const named = { callId: 'c1', localTag: 'b', remoteTag: 'a', caller: 'sip:2003@pbx' };

  it.each([
    ['the ringing call is named', ringingAt(named)],
    ['a pickup code is set', ringingAt(null, '*8')],
  ])('takes the ringing call when %s, without opening the card', (_, presence) => {
    const onOpen = vi.fn();
    renderWith(card(onOpen), presence);
    fireEvent.click(screen.getByRole('button', { name: 'Pick Up' }));
    expect(presence.pickUpLine).toHaveBeenCalledWith('c-bob');
    expect(onOpen).not.toHaveBeenCalled();
  });

  it('is not offered when the call can be taken neither way, or the line does not ring', () => {
    renderWith(card(), ringingAt(null));
    expect(screen.queryByRole('button', { name: 'Pick Up' })).toBeNull();
    cleanup();
    renderWith(
      card(),
      fakePresence({
        watchedLines: ['c-bob'],
        lines: { 'c-bob': { status: 'busy', ringing: null } },
        pickupCode: '*8',
      }),
    );
    expect(screen.queryByRole('button', { name: 'Pick Up' })).toBeNull();
  });
});

describe('Settings > Calls', () => {
  it('sets the voicemail number and the pickup code', () => {
    const presence = fakePresence();
    renderWith(<CallsCard />, presence);
    fireEvent.change(screen.getByRole('textbox', { name: 'Voicemail Number' }), {
      target: { value: '*97' },
    });
    expect(presence.setVoicemailNumber).toHaveBeenCalledWith('*97');
    fireEvent.change(screen.getByRole('textbox', { name: 'Pickup Code' }), {
      target: { value: '*8' },
    });
    expect(presence.setPickupCode).toHaveBeenCalledWith('*8');
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('notes once that the PBX offers no line status', () => {
    renderWith(<CallsCard />, fakePresence({ lineStatusUnavailable: true }));
    expect(screen.getByRole('status')).toHaveTextContent('Line status is not offered by your PBX');
  });
});
