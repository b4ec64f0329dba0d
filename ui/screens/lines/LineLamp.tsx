import type { LineState, LineStatus } from '../../engine/presenceStore';
import './lines.css';

const LAMP_TEXT: Record<LineStatus, string> = {
  unknown: 'Line status unknown',
  idle: 'Line idle',
  ringing: 'Line ringing',
  busy: 'Line on a call',
  stopped: 'Line status stopped',
};

/**
 * A watched line's lamp: green when idle, blinking amber when ringing, red on a call, a hollow
 * crossed ring when the PBX stopped telling.
 */
export function LineLamp({ status }: { status: LineStatus }) {
  return (
    <span
      className={`line-lamp is-${status}`}
      role="img"
      aria-label={LAMP_TEXT[status]}
      title={LAMP_TEXT[status]}
      data-line-status={status}
    />
  );
}

/** A number, after its line's lamp when the line is watched. */
export function LampedNumber({ number, line }: { number: string; line: LineState | undefined }) {
  if (!line) return number;
  return (
    <>
      <LineLamp status={line.status} /> {number}
    </>
  );
}
