import { Building2 } from 'lucide-react';
import type { ReactNode } from 'react';
import type { CallType } from '../../engine/types';
import type { DirectorySuggestion, Suggestion } from './suggestions';

const AVATAR_TONE: Record<CallType, string> = {
  outgoing: 'primary',
  missed: 'tertiary',
  incoming: 'success',
};

/** Recent calls, then colleagues from the company directory, that match the typed number. */
export function SuggestionList({
  suggestions,
  directory = [],
  onPick,
}: {
  suggestions: readonly Suggestion[];
  directory?: readonly DirectorySuggestion[];
  onPick: (number: string) => void;
}) {
  return (
    <ul className="suggestion-list" aria-label="Suggestions">
      {suggestions.map(({ entry, displayName }) => (
        <SuggestionRow
          key={entry.id}
          avatar={displayName.slice(0, 2).toUpperCase()}
          tone={AVATAR_TONE[entry.type] ?? 'success'}
          name={displayName}
          detail={`${entry.number} • Previous dial`}
          onPick={() => onPick(entry.number)}
        />
      ))}
      {directory.map(({ name, number }) => (
        <SuggestionRow
          key={`directory-${number}`}
          avatar={<Building2 size={16} aria-hidden="true" />}
          tone="directory"
          name={name}
          detail={`${number} • Directory`}
          onPick={() => onPick(number)}
        />
      ))}
    </ul>
  );
}

function SuggestionRow({
  avatar,
  tone,
  name,
  detail,
  onPick,
}: {
  avatar: ReactNode;
  tone: string;
  name: string;
  detail: string;
  onPick: () => void;
}) {
  return (
    <li>
      <button type="button" className="suggestion-row" onClick={onPick}>
        <span className={`suggestion-avatar suggestion-avatar-${tone}`}>{avatar}</span>
        <span className="suggestion-text">
          <span className="suggestion-name">{name}</span>
          <span className="suggestion-detail">{detail}</span>
        </span>
        <span className="suggestion-badge" aria-hidden="true">
          →
        </span>
      </button>
    </li>
  );
}
