import type { OtherCall } from '../../engine/types';
import { formatCallTimer } from './callText';

/**
 * The calls beside the current one, each a compact strip: who, "On Hold" with the time talked, and
 * "Swap" (this call aside, that one back) or, with no call in progress, "Resume".
 */
export function OtherCallStrip({
  calls,
  canSwap,
  onResume,
}: {
  calls: readonly OtherCall[];
  /** The current call is answered, so taking another back swaps the two. */
  canSwap: boolean;
  onResume: (id: string) => void;
}) {
  return (
    <ul className="other-calls" aria-label="Other calls">
      {calls.map((call) => (
        <li key={call.id} className="other-call" data-testid="other-call">
          <span className="other-call-text">
            <span className="other-call-name">{call.name || call.number}</span>
            <span className="other-call-detail">
              {call.number} · On Hold · {formatCallTimer(call.duration)}
            </span>
          </span>
          <button
            type="button"
            className="other-call-action"
            aria-label={`${canSwap ? 'Swap' : 'Resume'} ${call.name || call.number}`}
            onClick={() => onResume(call.id)}
          >
            {canSwap ? 'Swap' : 'Resume'}
          </button>
        </li>
      ))}
    </ul>
  );
}
