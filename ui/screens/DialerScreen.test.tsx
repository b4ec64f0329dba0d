import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Contact, HistoryEntry, SipApi } from '../engine/types';
import { renderWithSip } from '../testing/fakeSip';
import { DialerScreen } from './DialerScreen';
import { PaneShownContext } from '../widgets/PaneContext';

function renderDialer(overrides: Partial<SipApi> = {}, { paneShown = true } = {}) {
  const dialer = renderWithSip(
    <>
      <PaneShownContext value={paneShown}>
        <DialerScreen />
      </PaneShownContext>
      <input aria-label="Other screen field" />
      <button>Other screen button</button>
      <div role="alertdialog" aria-label="Other screen dialog" tabIndex={-1} />
    </>,
    overrides,
  );
  // The engine publishes the number it is given, as the real one does.
  dialer.setApi({
    setCurrentNumber: vi.fn((text: string) => dialer.setApi({ currentNumber: text })),
  });
  return dialer;
}

const field = () => screen.getByRole<HTMLInputElement>('textbox', { name: 'Phone number' });
const otherButton = () => screen.getByRole('button', { name: 'Other screen button' });
const otherDialog = () => screen.getByRole('alertdialog', { name: 'Other screen dialog' });
const otherField = () => screen.getByRole('textbox', { name: 'Other screen field' });

/** A pad key by its value; its name also holds the letters ("2 A B C"). */
const key = (value: string) =>
  screen.getByRole('button', { name: new RegExp(`^${value.replace('*', '\\*')}( |$)`) });

let vibrate: ReturnType<typeof vi.fn>;
beforeEach(() => {
  vibrate = vi.fn();
  Object.defineProperty(navigator, 'vibrate', { value: vibrate, configurable: true });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('keypad', () => {
  it('inserts on press with a tone and a 20 ms buzz, at the caret', async () => {
    const user = userEvent.setup();
    const dialer = renderDialer({ currentNumber: '1234' });
    field().setSelectionRange(2, 2);
    await user.pointer({ keys: '[MouseLeft>]', target: key('7') });
    expect(field()).toHaveValue('12734');
    expect(dialer.api.playLocalDtmfTone).toHaveBeenCalledWith('7');
    expect(vibrate).toHaveBeenCalledWith(20);
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(field()).toHaveFocus();
    expect(field().selectionStart).toBe(3);
  });

  it('plays no tone with key tones off', async () => {
    const dialer = renderDialer({ dialpadTonesEnabled: false });
    await userEvent.click(key('5'));
    expect(field()).toHaveValue('5');
    expect(dialer.api.playLocalDtmfTone).not.toHaveBeenCalled();
  });

  describe('"0"', () => {
    // Pointer-level steps under a fake clock.
    const press = () => fireEvent.mouseDown(key('0'));
    const release = () => fireEvent.mouseUp(key('0'));
    const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));
    beforeEach(() => vi.useFakeTimers());

    it('held for 500 ms gives "+" with a 30 ms buzz and no tone, and nothing on release', () => {
      const dialer = renderDialer();
      press();
      wait(499);
      expect(field()).toHaveValue('');
      wait(1);
      expect(field()).toHaveValue('+');
      expect(vibrate).toHaveBeenCalledWith(30);
      release();
      wait(1000);
      expect(field()).toHaveValue('+');
      expect(dialer.api.playLocalDtmfTone).not.toHaveBeenCalled();
    });

    it('tapped gives "0" with its tone', () => {
      const dialer = renderDialer();
      press();
      wait(300);
      release();
      wait(1000);
      expect(field()).toHaveValue('0');
      expect(dialer.api.playLocalDtmfTone).toHaveBeenCalledWith('0');
    });

    it('by touch counts once, and a touch that moves off the key gives nothing', () => {
      renderDialer();
      const touch = { clientX: 10, clientY: 10 };
      fireEvent.touchStart(key('0'), { touches: [touch] });
      wait(100);
      fireEvent.touchEnd(key('0'), { changedTouches: [touch] });
      fireEvent.touchStart(key('5'), { touches: [touch] });
      fireEvent.touchEnd(key('5'), { changedTouches: [touch] });
      // jsdom lays keys out at 0 × 0, so any touch point is off the key.
      fireEvent.touchStart(key('0'), { touches: [touch] });
      fireEvent.touchMove(key('0'), { touches: [touch] });
      wait(1000);
      fireEvent.touchEnd(key('0'), { changedTouches: [touch] });
      expect(field()).toHaveValue('05');
      expect(key('0').querySelectorAll('.ripple-circle')).toHaveLength(1);
    });

    it('pressed and left before either gives nothing', () => {
      renderDialer();
      press();
      fireEvent.mouseLeave(key('0'));
      wait(1000);
      release();
      expect(field()).toHaveValue('');
    });
  });
});

describe('keypad from the keyboard', () => {
  it.each([
    ['Space', '5', ' ', '12534'],
    ['Enter', '#', '{Enter}', '12#34'],
    // No long press from the keyboard: "0" is a "0" at once, and "+" is typed directly.
    ['Space', '0', ' ', '12034'],
  ])(
    '%s on the focused "%s" key inserts it at the caret, with tone and buzz',
    async (_, value, press, expected) => {
      const user = userEvent.setup();
      const dialer = renderDialer({ currentNumber: '1234' });
      field().setSelectionRange(2, 2);
      key(value).focus();
      await user.keyboard(press);
      await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
      expect(field()).toHaveValue(expected);
      expect(field().selectionStart).toBe(3);
      expect(dialer.api.playLocalDtmfTone).toHaveBeenCalledWith(value);
      expect(vibrate).toHaveBeenCalledWith(20);
      expect(dialer.api.makeCall).not.toHaveBeenCalled();
      // The focus stays on the key, so the next key is a Tab away.
      expect(key(value)).toHaveFocus();
    },
  );

  it('names each key with the value and letters it shows', () => {
    renderDialer();
    for (const name of ['1', '2 A B C', '7 P Q R S', '* ', '0 +', '#']) {
      expect(screen.getByRole('button', { name: name.trim() })).toHaveClass('dial-key');
    }
  });
});

describe('number field', () => {
  it('drops letters typed into it, keeps spaces and dashes, plays no tone', async () => {
    const dialer = renderDialer();
    await userEvent.type(field(), '0a1-b2 #');
    expect(field()).toHaveValue('01-2 #');
    expect(dialer.api.playLocalDtmfTone).not.toHaveBeenCalled();
    expect(vibrate).not.toHaveBeenCalled();
  });

  it.each([
    [4, '3rem', 'center'],
    [5, '2.25rem', 'center'],
    [12, '1.5rem', 'center'],
    [13, '1.5rem', 'right'],
    [20, '1.125rem', 'right'],
    [21, '1rem', 'right'],
  ])('at %i characters is drawn at %s, %s', (length, fontSize, textAlign) => {
    renderDialer({ currentNumber: '9'.repeat(length) });
    expect(field()).toHaveStyle({ fontSize, textAlign });
  });
});

describe('keyboard', () => {
  // Enter and Backspace are the Dialer's only while its pane is shown and nothing else that acts
  // on them has the focus; digits reach the number from anywhere but an input.
  it.each([
    { focusOn: 'nothing in particular', focus: () => {}, ownsKeys: true, takesDigits: true },
    { focusOn: 'a button', focus: () => otherButton().focus(), ownsKeys: false, takesDigits: true },
    { focusOn: 'a dialog', focus: () => otherDialog().focus(), ownsKeys: false, takesDigits: true },
    { focusOn: 'an input', focus: () => otherField().focus(), ownsKeys: false, takesDigits: false },
  ])('with the focus on $focusOn', async ({ focus, ownsKeys, takesDigits }) => {
    const dialer = renderDialer({ currentNumber: '12' });
    field().blur();
    focus();
    await userEvent.keyboard('{Backspace}{Enter}');
    expect(field()).toHaveValue(ownsKeys ? '1' : '12');
    expect(dialer.api.makeCall).toHaveBeenCalledTimes(ownsKeys ? 1 : 0);
    await userEvent.keyboard('7');
    expect(field().value.endsWith('7')).toBe(takesDigits);
  });

  it('on another tab takes digits but leaves Enter and Backspace alone', async () => {
    const dialer = renderDialer({ currentNumber: '12' }, { paneShown: false });
    field().blur();
    await userEvent.keyboard('{Backspace}{Enter}');
    expect(field()).toHaveValue('12');
    expect(dialer.api.makeCall).not.toHaveBeenCalled();
    await userEvent.keyboard('3');
    expect(field()).toHaveValue('123');
  });

  it('digits typed on another tab reach the number; only the first plays a tone', async () => {
    const dialer = renderDialer();
    await userEvent.click(screen.getByRole('button', { name: 'Other screen button' }));
    await userEvent.keyboard('5');
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(field()).toHaveFocus();
    await userEvent.keyboard('1+');
    expect(field()).toHaveValue('51+');
    expect(dialer.api.playLocalDtmfTone).toHaveBeenCalledTimes(1);
  });

  it('keys typed faster than the focus moves keep their order', async () => {
    const user = userEvent.setup({ delay: null });
    renderDialer({ currentNumber: '9' });
    field().setSelectionRange(0, 0);
    field().blur();
    await user.keyboard('2003');
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(field()).toHaveValue('20039');
    expect(field()).toHaveFocus();
    expect(field().selectionStart).toBe(4);
  });

  it('leaves the keys of any other input alone', async () => {
    renderDialer();
    await userEvent.type(screen.getByRole('textbox', { name: 'Other screen field' }), '12{Enter}');
    expect(field()).toHaveValue('');
  });

  it('"+" from the keyboard plays no tone', async () => {
    const dialer = renderDialer();
    field().blur();
    await userEvent.keyboard('+');
    expect(field()).toHaveValue('+');
    expect(dialer.api.playLocalDtmfTone).not.toHaveBeenCalled();
  });

  it('Enter dials the number as shown, from the field or from elsewhere', async () => {
    const dialer = renderDialer({ currentNumber: ' 200-2 ' });
    await userEvent.type(field(), '{Enter}');
    field().blur();
    await userEvent.keyboard('{Enter}');
    expect(dialer.api.makeCall).toHaveBeenCalledTimes(2);
    expect(dialer.api.makeCall).toHaveBeenCalledWith(' 200-2 ');
  });

  it('Enter with a blank number does nothing', async () => {
    const dialer = renderDialer({ currentNumber: '   ' });
    await userEvent.type(field(), '{Enter}');
    expect(dialer.api.makeCall).not.toHaveBeenCalled();
  });

  it.each(['Calling', 'Active', 'Ended'] as const)('is ignored while %s', async (callState) => {
    renderDialer({ callState, currentNumber: '12' });
    field().blur();
    await userEvent.keyboard('3{Backspace}{Enter}');
    expect(field()).toHaveValue('12');
  });

  it('Backspace from outside removes at the caret, and nothing at caret 0', async () => {
    renderDialer({ currentNumber: '123' });
    field().setSelectionRange(0, 0);
    field().blur();
    await userEvent.keyboard('{Backspace}');
    expect(field()).toHaveValue('123');
    expect(field()).not.toHaveFocus();

    field().setSelectionRange(2, 2);
    field().blur();
    await userEvent.keyboard('{Backspace}');
    expect(field()).toHaveValue('13');
    expect(vibrate).toHaveBeenCalledWith(15);
  });
});

describe('edit buttons', () => {
  it('Backspace removes a selection; Clear all empties the number', async () => {
    renderDialer({ currentNumber: '12345' });
    field().setSelectionRange(1, 3);
    await userEvent.click(screen.getByRole('button', { name: 'Backspace' }));
    expect(field()).toHaveValue('145');
    await userEvent.click(screen.getByRole('button', { name: 'Clear all' }));
    expect(field()).toHaveValue('');
    expect(field()).toHaveFocus();
    expect(screen.queryByRole('button', { name: 'Clear all' })).not.toBeInTheDocument();
  });
});

describe('suggestions', () => {
  const entry = (id: string, name: string, number: string, type = 'incoming'): HistoryEntry =>
    ({ id, name, number, type, timestamp: '10:00 AM' }) as HistoryEntry;
  const history = [
    entry('h1', 'Mobile Zovuzudod', '2002'),
    entry('h2', 'Mobile again', '2002', 'outgoing'),
    entry('h3', 'Old name', '+880 2002', 'missed'),
    entry('h4', 'Third match', '2002 5'),
  ];
  const contacts: Contact[] = [{ id: 'c', name: 'Zara Renamed', number: '(880) 2002' }];

  const rows = () =>
    within(screen.getByRole('list', { name: 'Suggestions' })).getAllByRole('button');

  it('shows two at most, one per stored number, with the contact name', () => {
    renderDialer({ currentNumber: '2002', history, contacts: [] });
    expect(rows().map((row) => row.textContent)).toEqual([
      'MOMobile Zovuzudod2002 • Previous dial→',
      'OLOld name+880 2002 • Previous dial→',
    ]);
  });

  it('names an entry after the contact with the same normalised number', () => {
    renderDialer({ currentNumber: '+880', history: [history[2]], contacts });
    expect(rows()[0]).toHaveTextContent('Zara Renamed');
  });

  it('a number without digits matches only as typed; otherwise the extension card stays', () => {
    renderDialer({ currentNumber: '*', history });
    expect(screen.queryByRole('list', { name: 'Suggestions' })).not.toBeInTheDocument();
    expect(screen.getByText('Active Extension')).toBeInTheDocument();
    expect(screen.getByText('2001')).toBeInTheDocument();
  });

  it('picking one puts its stored number in the field', async () => {
    renderDialer({ currentNumber: '880', history });
    await userEvent.click(rows()[1]);
    expect(field()).toHaveValue('+880 2002');
  });
});

describe('menu and Save to Contacts', () => {
  it('with a number of spaces: call and Add disabled, Clear enabled', async () => {
    renderDialer({ currentNumber: '  ' });
    expect(screen.getByRole('button', { name: 'Call' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Clear all' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Menu' }));
    expect(screen.getByRole('menuitem', { name: 'Add to Contacts' })).toBeDisabled();
    await userEvent.click(screen.getByRole('menuitem', { name: 'Clear Dialer' }));
    expect(field()).toHaveValue('');
    expect(screen.queryByRole('menu')).not.toBeInTheDocument();
  });

  it('a click beside the open menu closes it and does nothing else', async () => {
    const dialer = renderDialer({ currentNumber: '2002' });
    await userEvent.click(screen.getByRole('button', { name: 'Menu' }));
    await userEvent.click(screen.getByTestId('menu-backdrop'));
    expect(screen.queryByRole('menu')).not.toBeInTheDocument();
    expect(dialer.api.makeCall).not.toHaveBeenCalled();
    expect(field()).toHaveValue('2002');
  });

  it('saves the contact with the number, keeps the number, drops an empty e-mail', async () => {
    const dialer = renderDialer({ currentNumber: '2010' });
    await userEvent.click(screen.getByRole('button', { name: 'Menu' }));
    await userEvent.click(screen.getByRole('menuitem', { name: 'Add to Contacts' }));
    const form = screen.getByRole('dialog', { name: 'Save to Contacts' });
    expect(within(form).getByDisplayValue('2010')).toHaveAttribute('readonly');
    await userEvent.type(within(form).getByPlaceholderText('e.g. John Doe'), 'Ana');
    await userEvent.click(within(form).getByRole('button', { name: 'Save Contact' }));
    expect(dialer.api.addContact).toHaveBeenCalledWith('Ana', '2010', undefined);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    expect(field()).toHaveValue('2010');
  });

  it('closing keeps what was typed; the browser blocks an empty name', async () => {
    const dialer = renderDialer({ currentNumber: '2010' });
    const openForm = async () => {
      await userEvent.click(screen.getByRole('button', { name: 'Menu' }));
      await userEvent.click(screen.getByRole('menuitem', { name: 'Add to Contacts' }));
    };
    await openForm();
    await userEvent.type(screen.getByRole('textbox', { name: /Email/ }), 'ana@example.org');
    await userEvent.click(screen.getByRole('button', { name: 'Close' }));
    await openForm();
    expect(screen.getByRole('textbox', { name: /Email/ })).toHaveValue('ana@example.org');
    expect(screen.getByRole('textbox', { name: /Contact Name/ })).toBeInvalid();
    fireEvent.submit(screen.getByRole('dialog'));
    expect(dialer.api.addContact).not.toHaveBeenCalled();
  });

  it('the call button dials', async () => {
    const dialer = renderDialer({ currentNumber: '2002' });
    await userEvent.click(screen.getByRole('button', { name: 'Call' }));
    expect(dialer.api.makeCall).toHaveBeenCalledWith('2002');
  });
});
