import type { OtherCall } from '../../engine/types';
import { OtherCallTime } from './CallTimes';

export interface OtherCallStripProps {
  calls: readonly OtherCall[];
  /** The current call is answered, so taking another back swaps the two. */
  canSwap: boolean;
  onResume: (id: string) => void;
  onMerge: (id: string) => void;
  onAnswer: (id: string, endCurrent: boolean) => void;
  onDecline: (id: string) => void;
}

/**
 * The calls beside the current one, each a compact strip. A held call shows "On Hold" with its
 * time and "Merge" (a three-way call with the current one) and "Swap" (this call aside, that one
 * back) or, with no call in progress, "Resume"; a merged call shows "In Conference"; a caller
 * waiting offers "Answer", "End & Answer" and "Decline".
 */
export function OtherCallStrip(props: OtherCallStripProps) {
  return (
    <ul className="other-calls" aria-label="Other calls">
      {props.calls.map((call) => {
        const name = call.name || call.number;
        const waiting = call.state === 'Incoming';
        const merged = call.state === 'Active';
        return (
          <li key={call.id} className="other-call" data-testid="other-call">
            <span className="other-call-text">
              <span className="other-call-name">{name}</span>
              <span className="other-call-detail">
                {call.number} ·{' '}
                {waiting ? (
                  'Waiting'
                ) : (
                  <>
                    {merged ? 'In Conference' : 'On Hold'} · <OtherCallTime id={call.id} />
                  </>
                )}
              </span>
            </span>
            {waiting ? (
              <span className="other-call-actions">
                <StripButton
                  label="Answer"
                  name={name}
                  onClick={() => props.onAnswer(call.id, false)}
                />
                {props.canSwap && (
                  <StripButton
                    label="End & Answer"
                    name={name}
                    onClick={() => props.onAnswer(call.id, true)}
                  />
                )}
                <StripButton label="Decline" name={name} onClick={() => props.onDecline(call.id)} />
              </span>
            ) : merged ? null : (
              <span className="other-call-actions">
                {props.canSwap && (
                  <StripButton
                    label="Merge"
                    name={name}
                    title={`Merge ${name} into a three-way call`}
                    onClick={() => props.onMerge(call.id)}
                  />
                )}
                <StripButton
                  label={props.canSwap ? 'Swap' : 'Resume'}
                  name={name}
                  onClick={() => props.onResume(call.id)}
                />
              </span>
            )}
          </li>
        );
      })}
    </ul>
  );
}

function StripButton({
  label,
  name,
  title,
  onClick,
}: {
  label: string;
  name: string;
  title?: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className="other-call-action"
      aria-label={`${label} ${name}`}
      title={title}
      onClick={onClick}
    >
      {label}
    </button>
  );
}
