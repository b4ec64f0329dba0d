import { cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Presence } from '../../engine/presence';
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

describe('Settings > Calls', () => {
  it('sets the voicemail number', () => {
    const presence = fakePresence();
    renderWith(<CallsCard />, presence);
    fireEvent.change(screen.getByRole('textbox', { name: 'Voicemail Number' }), {
      target: { value: '*97' },
    });
    expect(presence.setVoicemailNumber).toHaveBeenCalledWith('*97');
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('notes once that the PBX offers no line status', () => {
    renderWith(<CallsCard />, fakePresence({ lineStatusUnavailable: true }));
    expect(screen.getByRole('status')).toHaveTextContent('Line status is not offered by your PBX');
  });
});
