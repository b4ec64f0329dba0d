import { useState, type MouseEvent, type TouchEvent } from 'react';

const KEYS: ReadonlyArray<{ value: string; letters: string }> = [
  { value: '1', letters: ' ' },
  { value: '2', letters: 'A B C' },
  { value: '3', letters: 'D E F' },
  { value: '4', letters: 'G H I' },
  { value: '5', letters: 'J K L' },
  { value: '6', letters: 'M N O' },
  { value: '7', letters: 'P Q R S' },
  { value: '8', letters: 'T U V' },
  { value: '9', letters: 'W X Y Z' },
  { value: '*', letters: ' ' },
  { value: '0', letters: '+' },
  { value: '#', letters: ' ' },
];

export interface KeyPressHandlers {
  /** The pointer went down on a key. */
  onPress: (key: string) => void;
  /** The pointer came up on a key. */
  onRelease: (key: string) => void;
  /** The pointer left the key, or the touch was cancelled or moved away. */
  onCancel: () => void;
}

interface Ripple {
  id: number;
  x: number;
  y: number;
  size: number;
}

/** Where the press landed, relative to the key: first touch, else first changed touch, else mouse. */
function pressPoint(event: MouseEvent | TouchEvent): { clientX: number; clientY: number } {
  if ('touches' in event) return event.touches[0] ?? event.changedTouches[0];
  return event;
}

let nextRippleId = 0;

function DialKey({
  value,
  letters,
  handlers,
  onActivate,
}: {
  value: string;
  letters: string;
  handlers: KeyPressHandlers;
  onActivate: (key: string) => void;
}) {
  const [ripple, setRipple] = useState<Ripple | null>(null);

  const press = (event: MouseEvent<HTMLButtonElement> | TouchEvent<HTMLButtonElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    const point = pressPoint(event);
    // A new ripple replaces any earlier one still in the key.
    setRipple({
      id: ++nextRippleId,
      x: point.clientX - rect.left,
      y: point.clientY - rect.top,
      size: Math.max(rect.width, rect.height),
    });
    handlers.onPress(value);
  };

  const touchLeftKey = (event: TouchEvent<HTMLButtonElement>) => {
    const touch = event.touches[0];
    if (!touch) return;
    const rect = event.currentTarget.getBoundingClientRect();
    const inside =
      touch.clientX >= rect.left &&
      touch.clientX <= rect.right &&
      touch.clientY >= rect.top &&
      touch.clientY <= rect.bottom;
    if (!inside) handlers.onCancel();
  };

  return (
    <button
      type="button"
      className="dialer-key dial-key"
      // A click without a pointer press: Space or Enter on the focused key, or a screen reader.
      // Pointer presses act on their own events above, and the "0" long press has no keyboard form.
      onClick={(event) => {
        if (event.detail === 0) onActivate(value);
      }}
      onMouseDown={(event) => {
        // Keeps the focus (and the caret) in the number field.
        event.preventDefault();
        press(event);
      }}
      onMouseUp={(event) => {
        event.preventDefault();
        handlers.onRelease(value);
      }}
      onMouseLeave={handlers.onCancel}
      // React listens to touchstart passively, so only the release can stop emulated mouse events.
      onTouchStart={press}
      onTouchEnd={(event) => {
        event.preventDefault();
        handlers.onRelease(value);
      }}
      onTouchCancel={handlers.onCancel}
      onTouchMove={touchLeftKey}
    >
      <span className={value === '*' ? 'dial-key-value dial-key-star' : 'dial-key-value'}>
        {value}
      </span>{' '}
      {/* The space makes the key's name "2 A B C": the value, then the letters it shows. */}
      <span className={value === '0' ? 'dial-key-letters dial-key-plus' : 'dial-key-letters'}>
        {letters}
      </span>
      {ripple && (
        <span
          key={ripple.id}
          className="ripple-circle"
          style={{ left: ripple.x, top: ripple.y, width: ripple.size, height: ripple.size }}
        />
      )}
    </button>
  );
}

/**
 * The twelve-key pad. Pointer presses act on press; the "0" key's release is left to the
 * handlers. A key activated without a pointer gives its value through `onActivate`.
 */
export function DialPad({
  handlers,
  onActivate,
}: {
  handlers: KeyPressHandlers;
  onActivate: (key: string) => void;
}) {
  return (
    <div className="dial-pad">
      {KEYS.map((key) => (
        <DialKey key={key.value} {...key} handlers={handlers} onActivate={onActivate} />
      ))}
    </div>
  );
}
