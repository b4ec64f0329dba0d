import {
  Clipboard,
  Clock,
  Phone,
  PhoneCall,
  PhoneForwarded,
  PhoneMissed,
  type LucideIcon,
} from 'lucide-react';
import type { CallType, HistoryEntry } from '../../engine/types';
import { openableCard } from '../contacts/openableCard';
import { formatCallDuration } from './callHistory';

const CALL_TYPE_BADGE: Record<CallType, { icon: LucideIcon; tone: string; label: string }> = {
  incoming: { icon: PhoneCall, tone: 'success', label: 'Incoming call' },
  outgoing: { icon: PhoneForwarded, tone: 'primary', label: 'Outgoing call' },
  missed: { icon: PhoneMissed, tone: 'tertiary', label: 'Missed call' },
};

const Separator = () => <span className="meta-separator">•</span>;

/** One call of the history: a click opens it, the round button calls the number back. */
export function HistoryCard({
  entry,
  displayName,
  onOpen,
  onCallBack,
}: {
  entry: HistoryEntry;
  displayName: string;
  onOpen: () => void;
  onCallBack: () => void;
}) {
  const badge = CALL_TYPE_BADGE[entry.type];
  const duration = formatCallDuration(entry.duration);
  return (
    <li className="list-card" {...openableCard(onOpen)}>
      <span className={`call-badge is-${badge.tone}`} role="img" aria-label={badge.label}>
        <badge.icon size={18} />
      </span>
      <div className="list-card-body">
        <p
          className="list-card-title"
          style={entry.type === 'missed' ? { color: 'var(--android-tertiary)' } : undefined}
        >
          {displayName}
        </p>
        <p className="list-card-meta">
          <span>{entry.number}</span>
          <Separator />
          <span>{entry.timestamp}</span>
          {duration && (
            <>
              <Separator />
              <span className="call-duration">
                <Clock size={12} />
                {duration}
              </span>
            </>
          )}
          {entry.notes && (
            <>
              <Separator />
              <span className="call-notes-sign" title={entry.notes} aria-label="Call notes">
                <Clipboard size={12} />
              </span>
            </>
          )}
        </p>
      </div>
      <button
        type="button"
        className="round-icon-button is-call"
        title="Call back"
        aria-label="Call back"
        onClick={(event) => {
          event.stopPropagation();
          onCallBack();
        }}
      >
        <Phone size={18} fill="currentColor" />
      </button>
    </li>
  );
}
