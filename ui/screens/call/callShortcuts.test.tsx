import { fireEvent, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { CallState } from '../../engine/types';
import { renderWithSip } from '../../testing/fakeSip';
import { CallScreen } from '../CallScreen';
import { shortcutFor } from './callShortcuts';

const key = (init: KeyboardEventInit) => new KeyboardEvent('keydown', init);
const ctrlShift = (letter: string, code = `Key${letter.toUpperCase()}`) =>
  key({ key: letter, code, ctrlKey: true, shiftKey: true });

describe('shortcutFor', () => {
  it.each<[string, KeyboardEvent, CallState, string | undefined]>([
    ['Ctrl+Shift+A answers a ringing call', ctrlShift('A'), 'Incoming', 'answer'],
    ['Ctrl+Shift+E declines it', ctrlShift('E'), 'Incoming', 'end'],
    ['Ctrl+Shift+E hangs up a held call', ctrlShift('E'), 'Held', 'end'],
    ['Ctrl+Shift+M mutes while calling out', ctrlShift('M'), 'Calling', 'mute'],
    ['Ctrl+Shift+H holds an answered call', ctrlShift('h'), 'Active', 'hold'],
    ["a non-Latin layout goes by the key's place", ctrlShift('ь', 'KeyM'), 'Active', 'mute'],
    ['Ctrl+Shift+A does nothing once answered', ctrlShift('A'), 'Active', undefined],
    ['Ctrl+Shift+H does nothing while ringing', ctrlShift('H'), 'Incoming', undefined],
    ['a digit is typed, not taken', key({ key: '5', code: 'Digit5' }), 'Active', undefined],
    ['Enter is left to the screens', key({ key: 'Enter', code: 'Enter' }), 'Incoming', undefined],
    ['Backspace too', key({ key: 'Backspace', code: 'Backspace' }), 'Active', undefined],
    ["a bare letter is a screen reader's", key({ key: 'm', code: 'KeyM' }), 'Active', undefined],
    [
      'Ctrl+M alone is not ours',
      key({ key: 'm', code: 'KeyM', ctrlKey: true }),
      'Active',
      undefined,
    ],
    [
      'nor with Alt as well',
      key({ key: 'M', code: 'KeyM', ctrlKey: true, shiftKey: true, altKey: true }),
      'Active',
      undefined,
    ],
  ])('%s', (_, event, state, action) => {
    expect(shortcutFor(event, state)).toBe(action);
  });
});

describe('the Call screen', () => {
  it('answers, mutes, holds and hangs up from the keyboard, and names the keys in the tooltips', () => {
    const { api, setApi } = renderWithSip(<CallScreen />, { callState: 'Incoming' });
    expect(screen.getByRole('button', { name: 'Answer' })).toHaveAttribute(
      'title',
      'Answer (Ctrl+Shift+A)',
    );
    fireEvent.keyDown(window, { key: 'A', code: 'KeyA', ctrlKey: true, shiftKey: true });
    expect(api.answerCall).toHaveBeenCalledOnce();

    setApi({ callState: 'Active' });
    expect(screen.getByRole('button', { name: 'Mute' })).toHaveAttribute(
      'aria-keyshortcuts',
      'Control+Shift+M',
    );
    expect(screen.getByRole('button', { name: 'End call' })).toHaveAttribute(
      'title',
      'End call (Ctrl+Shift+E)',
    );
    for (const letter of ['M', 'H', 'E']) {
      fireEvent.keyDown(window, {
        key: letter,
        code: `Key${letter}`,
        ctrlKey: true,
        shiftKey: true,
      });
    }
    expect(api.toggleMute).toHaveBeenCalledOnce();
    expect(api.toggleHold).toHaveBeenCalledOnce();
    expect(api.hangupCall).toHaveBeenCalledOnce();

    setApi({ callState: 'Idle' });
    fireEvent.keyDown(window, { key: 'E', code: 'KeyE', ctrlKey: true, shiftKey: true });
    expect(api.hangupCall).toHaveBeenCalledOnce();
  });
});
