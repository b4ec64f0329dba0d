import { cleanup, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CallState, SipApi } from '../engine/types';
import { renderWithSip } from '../testing/fakeSip';
import { CallerProfile } from './call/CallerProfile';
import { CallScreen } from './CallScreen';

// The caller's profile renders whenever the screen does: its count is the screen's.
vi.mock('./call/CallerProfile', async (original) => {
  const actual = await original<typeof import('./call/CallerProfile')>();
  return { CallerProfile: vi.fn(actual.CallerProfile) };
});

function renderCall(overrides: Partial<SipApi> = {}) {
  const call = renderWithSip(
    <>
      <CallScreen />
      <input aria-label="Other field" />
    </>,
    { callerName: 'Mobile Zovuzudod', callerNumber: '2002', ...overrides },
  );
  call.setApi({ setCallNotes: vi.fn((text: string) => call.setApi({ callNotes: text })) });
  return call;
}

const HELD = {
  id: 'call-1',
  name: 'Reception Desk With A Very Long Name',
  number: '2003',
  state: 'Held' as const,
  held: true,
  duration: 75,
};

const status = () => screen.getByRole('status', { hidden: true });
const duration = () => screen.queryByTestId('call-timer');
const button = (name: string | RegExp) => screen.getByRole('button', { name });

afterEach(cleanup);

describe('status line and duration', () => {
  it.each<[CallState, boolean, string, string | null]>([
    ['Calling', false, 'DIALING...', null],
    ['Incoming', false, 'INCOMING CALL', null],
    ['Active', false, 'CONNECTED', '01:05'],
    ['Active', true, 'MUTED', '01:05'],
    ['Held', false, 'ON HOLD', '01:05'],
    ['Held', true, 'ON HOLD AND MUTED', '01:05'],
    ['Ended', false, 'CALL ENDED', '01:05'],
  ])('%s (muted %s) reads %s, duration %s', (callState, isMuted, text, shown) => {
    renderCall({ callState, isMuted, callDuration: 65 });
    expect(status()).toHaveTextContent(text);
    if (shown) expect(duration()).toHaveTextContent(shown);
    else expect(duration()).not.toBeInTheDocument();
  });

  it.each<[string, Partial<SipApi>, string | null]>([
    ['busy', { callState: 'Ended', callEndReason: 'busy' }, 'busy'],
    [
      'connection lost',
      { callState: 'Ended', callEndReason: 'connection lost' },
      'connection lost',
    ],
    ['a plain end', { callState: 'Ended', isHeldByFarEnd: true }, null],
    ['the far end holding', { callState: 'Active', isHeldByFarEnd: true }, 'on hold'],
    ['both ends holding', { callState: 'Held', isHeldByFarEnd: true }, 'on hold'],
    ['a reason left over while ringing', { callState: 'Calling', callEndReason: 'busy' }, null],
  ])('%s adds the note %s beside the status', (_case, state, note) => {
    renderCall(state);
    if (note) expect(screen.getByTestId('call-note')).toHaveTextContent(note);
    else expect(screen.queryByTestId('call-note')).not.toBeInTheDocument();
  });

  it('keeps the reason shown while sliding away and clears the far-end hold on resume', () => {
    const call = renderCall({ callState: 'Active', isHeldByFarEnd: true });
    call.setApi({ isHeldByFarEnd: false });
    expect(screen.queryByTestId('call-note')).not.toBeInTheDocument();
    call.setApi({ callState: 'Ended', callEndReason: 'declined' });
    call.setApi({ callState: 'Idle', callEndReason: null });
    expect(screen.getByTestId('call-note')).toHaveTextContent('declined');
  });

  it.each([
    [0, '00:00'],
    [6000, '100:00'],
  ])('%i s are written %s', (callDuration, text) => {
    renderCall({ callState: 'Active', callDuration });
    expect(duration()).toHaveTextContent(text);
  });
});

describe('caller', () => {
  it('an unknown caller shows "Unknown Contact", "UC", and the number alone over the keypad', async () => {
    renderCall({ callState: 'Active', callerName: '', callerNumber: '2050' });
    expect(screen.getByRole('heading', { name: 'Unknown Contact' })).toBeInTheDocument();
    expect(screen.getByTestId('caller-initials')).toHaveTextContent('UC');
    expect(screen.getByText('Mobile • 2050')).toBeInTheDocument();

    await userEvent.click(button('Keypad'));
    expect(screen.getByText('2050')).toBeInTheDocument();
    expect(screen.queryByText('Unknown Contact')).not.toBeInTheDocument();
  });

  it('a known caller is named over the keypad', async () => {
    renderCall({ callState: 'Active' });
    await userEvent.click(button('Keypad'));
    expect(screen.getByText('Mobile Zovuzudod')).toBeInTheDocument();
    expect(screen.getByText('2002')).toBeInTheDocument();
  });

  it.each<[CallState, number, [number, number][]]>([
    [
      'Incoming',
      3,
      [
        [2500, 0],
        [2500, 800],
        [2500, 1600],
      ],
    ],
    [
      'Calling',
      3,
      [
        [2500, 0],
        [2500, 800],
        [2500, 1600],
      ],
    ],
    ['Active', 0, []],
    ['Held', 0, []],
    ['Ended', 0, []],
  ])('%s draws %i rings, each glowing in its cycle after its delay', (callState, rings, timing) => {
    const animate = vi.spyOn(Element.prototype, 'animate');
    renderCall({ callState });
    expect(screen.queryAllByTestId('caller-ring')).toHaveLength(rings);
    const started = animate.mock.calls.map(([, options]) => options as KeyframeAnimationOptions);
    expect(started.map((o) => [o.duration, o.delay])).toEqual(timing);
    expect(started.every((o) => o.iterations === Infinity)).toBe(true);
    animate.mockRestore();
  });

  it('holds the rings still while the notes cover them', async () => {
    const glows: { playState: string }[] = [];
    vi.spyOn(Element.prototype, 'animate').mockImplementation(() => {
      const glow = {
        playState: 'running',
        cancel: () => (glow.playState = 'idle'),
        pause: () => (glow.playState = 'paused'),
        play: () => (glow.playState = 'running'),
      };
      glows.push(glow);
      return glow as unknown as Animation;
    });
    renderCall({ callState: 'Calling' });
    await userEvent.click(button('Notes'));
    expect(glows.map((g) => g.playState)).toEqual(['paused', 'paused', 'paused']);
    await userEvent.click(button('Done'));
    expect(glows.map((g) => g.playState)).toEqual(['running', 'running', 'running']);
    vi.restoreAllMocks();
  });

  it('keeps the last call shown while sliding away, and clears the keypad', async () => {
    const call = renderCall({ callState: 'Active' });
    await userEvent.click(button('Keypad'));
    await userEvent.click(button('7'));
    call.setApi({ callState: 'Ended' });
    call.setApi({ callState: 'Idle', callerName: '', callerNumber: '' });
    expect(status()).toHaveTextContent('CALL ENDED');
    expect(screen.getByText('Mobile Zovuzudod')).toBeInTheDocument();
    expect(screen.getByText('Mobile • 2002')).toBeInTheDocument();

    call.setApi({ callState: 'Calling', callerName: '', callerNumber: '2003' });
    expect(status()).toHaveTextContent('DIALING...');
    expect(screen.getByText('Unknown Contact')).toBeInTheDocument();
    expect(screen.queryByText('Hide Keypad')).not.toBeInTheDocument();
  });
});

describe('controls', () => {
  it('ringing offers decline, answer and "Remind Me"', async () => {
    const call = renderCall({ callState: 'Incoming' });
    expect(screen.queryByRole('button', { name: 'Mute' })).not.toBeInTheDocument();
    await userEvent.click(button('Answer'));
    await userEvent.click(button('Decline'));
    await userEvent.click(button('Remind Me'));
    expect(call.api.answerCall).toHaveBeenCalledTimes(1);
    expect(call.api.hangupCall).toHaveBeenCalledTimes(1);
    // With the reminder's own delay, not the click.
    expect(call.reminders.remindMe).toHaveBeenCalledWith();
  });

  it('the grid calls the engine and shows what is on', async () => {
    const call = renderCall({ callState: 'Held', isOnHold: true, isMuted: true });
    expect(button('Mute')).toHaveAttribute('aria-pressed', 'true');
    await userEvent.click(button('Unhold'));
    await userEvent.click(button('Mute'));
    await userEvent.click(button('Speaker'));
    await userEvent.click(button('End call'));
    expect(call.api.toggleHold).toHaveBeenCalled();
    expect(call.api.toggleMute).toHaveBeenCalled();
    expect(call.api.toggleSpeaker).toHaveBeenCalled();
    expect(call.api.hangupCall).toHaveBeenCalled();
  });

  it.each([
    ['Calling', false],
    ['Active', true],
    ['Held', true],
    ['Ended', false],
  ] as const)('Hold while "%s" is pressable: %s', (callState, pressable) => {
    renderCall({ callState, isOnHold: callState === 'Held' });
    const hold = button(callState === 'Held' ? 'Unhold' : 'Hold');
    if (pressable) expect(hold).toBeEnabled();
    else expect(hold).toBeDisabled();
  });

  it('hang-up is disabled while Ended', () => {
    renderCall({ callState: 'Ended' });
    expect(button('End call')).toBeDisabled();
  });
});

describe('in-call keypad', () => {
  it('sends clicked keys; Clear all and Backspace change only the display', async () => {
    const call = renderCall({ callState: 'Active' });
    await userEvent.click(button('Keypad'));
    expect(screen.getByTestId('sent-digits')).toHaveTextContent('Code');
    for (const key of ['1', '#', '0']) await userEvent.click(button(key));
    expect(screen.getByTestId('sent-digits')).toHaveTextContent('1#0');
    await userEvent.click(button('Backspace'));
    expect(screen.getByTestId('sent-digits')).toHaveTextContent('1#');
    await userEvent.click(button('Clear all'));
    expect(screen.getByTestId('sent-digits')).toHaveTextContent('Code');
    expect(vi.mocked(call.api.sendDtmf).mock.calls.map(([key]) => key)).toEqual(['1', '#', '0']);
  });

  it('takes keyboard digits only while Active with the keypad open', async () => {
    const call = renderCall({ callState: 'Active' });
    await userEvent.keyboard('1');
    await userEvent.click(button('Keypad'));
    await userEvent.keyboard('5*+a');
    call.setApi({ callState: 'Held' });
    await userEvent.keyboard('9');
    call.setApi({ callState: 'Active' });
    await userEvent.click(button('Hide Keypad'));
    await userEvent.keyboard('8');
    expect(vi.mocked(call.api.sendDtmf).mock.calls.map(([key]) => key)).toEqual(['5', '*']);
  });

  it('sends nothing while a text field has the focus', async () => {
    const call = renderCall({ callState: 'Active' });
    await userEvent.click(button('Keypad'));
    await userEvent.type(screen.getByRole('textbox', { name: 'Other field' }), '42');
    expect(call.api.sendDtmf).not.toHaveBeenCalled();
  });
});

describe('notes', () => {
  it('are written as typed, kept through the call, and the dialog outlives it', async () => {
    const call = renderCall({ callState: 'Active' });
    await userEvent.click(button('Notes'));
    const dialog = screen.getByRole('dialog', { name: 'Call Notes' });
    const text = within(dialog).getByRole('textbox');
    expect(text).toHaveFocus();
    await userEvent.type(text, 'Call back');
    expect(call.api.setCallNotes).toHaveBeenLastCalledWith('Call back');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Done' }));
    expect(button('Notes')).toHaveAttribute('aria-pressed', 'true');

    await userEvent.click(button('Notes'));
    expect(screen.getByRole('textbox', { name: 'Call Notes' })).toHaveValue('Call back');
    call.setApi({ callState: 'Ended' });
    call.setApi({ callState: 'Idle', callNotes: '' });
    call.setApi({ callState: 'Incoming' });
    expect(screen.getByRole('textbox', { name: 'Call Notes' })).toHaveValue('');
  });
});

describe('call audio', () => {
  it("opens the call's microphone, speaker and processing over the call, and Escape hands the focus back", async () => {
    renderCall({ callState: 'Active' });
    const opener = button('Call Audio');
    expect(opener).toHaveAttribute('title', expect.stringMatching(/microphone, speaker/));
    opener.focus();
    await userEvent.keyboard('{Enter}');
    const sheet = screen.getByRole('dialog', { name: 'Call Audio' });
    within(sheet).getByRole('combobox', { name: 'Microphone' });
    within(sheet).getByRole('combobox', { name: 'Speaker' });
    // The ringer does not sound in a call; a test sound or the level meter would disturb it.
    expect(within(sheet).queryByRole('combobox', { name: 'Ringer' })).not.toBeInTheDocument();
    expect(
      within(sheet).queryByRole('button', { name: 'Play Test Sound' }),
    ).not.toBeInTheDocument();
    expect(within(sheet).queryByRole('meter')).not.toBeInTheDocument();
    await userEvent.click(within(sheet).getByRole('checkbox', { name: 'Automatic Gain' }));
    expect(localStorage.getItem('sip_auto_gain_control')).toBe('true');
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(opener).toHaveFocus();
  });

  it('is offered while a call is in progress and closes when it ends', async () => {
    const call = renderCall({ callState: 'Active' });
    await userEvent.click(button('Call Audio'));
    call.setApi({ callState: 'Ended' });
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Call Audio' })).not.toBeInTheDocument();
  });
});

describe('a second line', () => {
  it('"Add Call" opens a sheet that calls or transfers to the typed or suggested number', async () => {
    const call = renderCall({
      callState: 'Active',
      contacts: [{ id: 'c1', name: 'Mina Rao', number: '2004' }],
      history: [
        { id: 'h1', name: 'Old Friend', number: '2099', type: 'incoming', timestamp: '10:00' },
      ],
    });
    await userEvent.click(button('Add Call'));
    const sheet = screen.getByRole('dialog', { name: 'Add Call' });
    const field = within(sheet).getByRole('textbox', { name: 'Number' });
    expect(field).toHaveFocus();
    await userEvent.type(field, '20ab');
    expect(field).toHaveValue('20');
    const suggestions = within(sheet).getByRole('list', { name: 'Suggestions' });
    expect(
      within(suggestions)
        .getAllByRole('button')
        .map((b) => b.textContent),
    ).toEqual(['Mina Rao2004', 'Old Friend2099']);
    await userEvent.click(within(sheet).getByRole('button', { name: /Mina Rao/ }));
    await userEvent.click(within(sheet).getByRole('button', { name: 'Transfer' }));
    expect(call.api.transferCall).toHaveBeenCalledWith('2004');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();

    await userEvent.click(button('Add Call'));
    await userEvent.keyboard('2005{Enter}');
    expect(call.api.addCall).toHaveBeenCalledWith('2005');
  });

  it('offers no action for an empty number and no transfer of an unanswered call', async () => {
    renderCall({ callState: 'Calling' });
    await userEvent.click(button('Add Call'));
    expect(button('Call')).toBeDisabled();
    await userEvent.keyboard('7');
    expect(button('Call')).toBeEnabled();
    expect(button('Transfer')).toBeDisabled();
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('shows the call aside in a strip with "Swap", and "Transfer" in place of "Add Call"', async () => {
    const call = renderCall({ callState: 'Active', otherCalls: [HELD] });
    const strip = screen.getByTestId('other-call');
    expect(strip).toHaveTextContent('Reception Desk With A Very Long Name');
    expect(strip).toHaveTextContent('2003 · On Hold · 01:15');
    await userEvent.click(within(strip).getByRole('button', { name: /^Swap/ }));
    expect(call.api.resumeCall).toHaveBeenCalledWith('call-1');
    expect(screen.queryByRole('button', { name: 'Add Call' })).not.toBeInTheDocument();
    await userEvent.click(button('Transfer'));
    expect(call.api.transferToCurrentCall).toHaveBeenCalledWith('call-1');
  });

  it('merges the call aside with "Merge", then shows a conference without Hold or Add Call', async () => {
    const call = renderCall({ callState: 'Active', otherCalls: [HELD] });
    const merge = within(screen.getByTestId('other-call')).getByRole('button', { name: /^Merge/ });
    expect(merge).toHaveAttribute('title', expect.stringContaining('three-way'));
    merge.focus();
    await userEvent.keyboard('{Enter}');
    expect(call.api.mergeCalls).toHaveBeenCalledWith('call-1');

    call.setApi({ otherCalls: [{ ...HELD, state: 'Active', held: false }], isMuted: true });
    const strip = await screen.findByTestId('other-call');
    expect(strip).toHaveTextContent('2003 · In Conference · 01:15');
    expect(within(strip).queryByRole('button')).not.toBeInTheDocument();
    expect(status()).toHaveTextContent('CONFERENCE · MUTED');
    expect(button('Hold')).toBeDisabled();
    expect(button('Add Call')).toBeDisabled();
  });

  it('stays up on the held call with "Resume" once the current call is over', async () => {
    const call = renderCall({ callState: 'Idle', callerName: '', otherCalls: [HELD] });
    expect(screen.getByRole('region', { name: 'Call' })).not.toHaveAttribute('aria-hidden', 'true');
    expect(status()).toHaveTextContent('ON HOLD');
    expect(button('End call')).toBeDisabled();
    await userEvent.click(button(/^Resume/));
    expect(call.api.resumeCall).toHaveBeenCalledWith('call-1');
    expect(screen.queryByRole('button', { name: /^Merge/ })).not.toBeInTheDocument();
  });

  it('offers Answer, End & Answer and Decline for a caller waiting', async () => {
    const waiting = { ...HELD, id: 'call-2', state: 'Incoming' as const, held: false };
    const call = renderCall({ callState: 'Active', otherCalls: [waiting] });
    const strip = screen.getByTestId('other-call');
    expect(strip).toHaveTextContent('2003 · Waiting');
    await userEvent.click(within(strip).getByRole('button', { name: /^Answer/ }));
    await userEvent.click(within(strip).getByRole('button', { name: /^End & Answer/ }));
    await userEvent.click(within(strip).getByRole('button', { name: /^Decline/ }));
    expect(call.api.answerWaitingCall).toHaveBeenNthCalledWith(1, 'call-2', false);
    expect(call.api.answerWaitingCall).toHaveBeenNthCalledWith(2, 'call-2', true);
    expect(call.api.declineWaitingCall).toHaveBeenCalledWith('call-2');
    expect(button('Add Call')).toBeInTheDocument();
  });

  it('shows how a transfer went beside the status', () => {
    renderCall({ callState: 'Active', transferNote: 'busy' });
    expect(screen.getByTestId('call-note')).toHaveTextContent('busy');
  });
});

describe('the clock ticking', () => {
  it('renders the running times alone; a change the screen shows renders it', async () => {
    const call = renderCall({ callState: 'Active', callDuration: 5, otherCalls: [HELD] });
    await userEvent.click(button('Notes'));
    const screenRenders = () => vi.mocked(CallerProfile).mock.calls.length;
    const before = screenRenders();
    for (const second of [6, 7, 8]) {
      call.setApi({ callDuration: second, otherCalls: [{ ...HELD, duration: 70 + second }] });
    }
    expect(duration()).toHaveTextContent('00:08');
    expect(screen.getByTestId('other-call')).toHaveTextContent('On Hold · 01:18');
    expect(screenRenders()).toBe(before);

    call.setApi({ otherCalls: [{ ...HELD, name: 'Front Desk', duration: 79 }] });
    expect(screen.getByTestId('other-call')).toHaveTextContent('Front Desk');
    call.setApi({ callNotes: 'call back' });
    expect(screenRenders()).toBe(before + 2);
  });
});
