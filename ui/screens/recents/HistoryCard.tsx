import {
  Clipboard,
  Clock,
  PhoneCall,
  PhoneForwarded,
  PhoneMissed,
  MoonStar,
  type LucideIcon,
} from 'lucide-react';
import type { CallType, HistoryEntry } from '../../engine/types';
import { ListCard } from '../../widgets/ListCard';
import { LampedNumber } from '../lines/LineLamp';
import { PickUpButton } from '../lines/PickUpButton';
import { useLineOfNumber } from '../lines/useLine';
import { formatCallDuration } from './callHistory';

const CALL_TYPE_BADGE: Record<CallType, { icon: LucideIcon; tone: string; label: string }> = {
  incoming: { icon: PhoneCall, tone: 'success', label: 'Incoming call' },
  outgoing: { icon: PhoneForwarded, tone: 'primary', label: 'Outgoing call' },
  missed: { icon: PhoneMissed, tone: 'tertiary', label: 'Missed call' },
};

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
  const { contactId, line } = useLineOfNumber(entry.number);
  return (
    <ListCard
      leading={
        <span className={`call-badge is-${badge.tone}`} role="img" aria-label={badge.label}>
          <badge.icon size={18} aria-hidden="true" />
        </span>
      }
      title={displayName}
      titleStyle={entry.type === 'missed' ? { color: 'var(--android-tertiary)' } : undefined}
      meta={[
        <LampedNumber number={entry.number} line={line} />,
        entry.timestamp,
        duration && (
          <span className="call-duration">
            <Clock size={12} aria-hidden="true" />
            {duration}
          </span>
        ),
        entry.doNotDisturb && (
          <span className="call-dnd-mark" title="Turned away by Do Not Disturb">
            <MoonStar size={12} aria-hidden="true" />
            DND
          </span>
        ),
        entry.notes && (
          <span className="call-notes-sign" title={entry.notes} role="img" aria-label="Call notes">
            <Clipboard size={12} aria-hidden="true" />
          </span>
        ),
      ]}
      action={<PickUpButton contactId={contactId} extension={entry.number} line={line} />}
      callLabel="Call back"
      callTitle="Call back"
      onOpen={onOpen}
      onCall={onCallBack}
    />
  );
}
