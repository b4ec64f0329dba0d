import type { CallType } from '../../engine/types';
import type { Suggestion } from './suggestions';

const AVATAR_TONE: Record<CallType, string> = {
  outgoing: 'primary',
  missed: 'tertiary',
  incoming: 'success',
};

export function SuggestionList({
  suggestions,
  onPick,
}: {
  suggestions: readonly Suggestion[];
  onPick: (number: string) => void;
}) {
  return (
    <ul className="suggestion-list" aria-label="Suggestions">
      {suggestions.map(({ entry, displayName }) => (
        <li key={entry.id}>
          <button type="button" className="suggestion-row" onClick={() => onPick(entry.number)}>
            <span
              className={`suggestion-avatar suggestion-avatar-${AVATAR_TONE[entry.type] ?? 'success'}`}
            >
              {displayName.slice(0, 2).toUpperCase()}
            </span>
            <span className="suggestion-text">
              <span className="suggestion-name">{displayName}</span>
              <span className="suggestion-detail">{entry.number} • Previous dial</span>
            </span>
            <span className="suggestion-badge" aria-hidden="true">
              →
            </span>
          </button>
        </li>
      ))}
    </ul>
  );
}
