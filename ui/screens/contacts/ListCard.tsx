import { Phone } from 'lucide-react';
import type { CSSProperties, ReactNode } from 'react';
import { openableCard } from './openableCard';

/**
 * A row of a card list: a leading mark, a title over a line of details, and a round call button
 * that calls without opening the card.
 */
export function ListCard({
  leading,
  title,
  titleStyle,
  meta,
  callLabel,
  callTitle,
  onOpen,
  onCall,
}: {
  leading: ReactNode;
  title: string;
  titleStyle?: CSSProperties;
  meta: ReactNode;
  callLabel: string;
  callTitle?: string;
  onOpen: () => void;
  onCall: () => void;
}) {
  return (
    <li className="list-card" {...openableCard(onOpen)}>
      {leading}
      <div className="list-card-body">
        <p className="list-card-title" style={titleStyle}>
          {title}
        </p>
        <p className="list-card-meta">{meta}</p>
      </div>
      <button
        type="button"
        className="round-icon-button is-call"
        title={callTitle}
        aria-label={callLabel}
        onClick={(event) => {
          event.stopPropagation();
          onCall();
        }}
      >
        <Phone size={18} fill="currentColor" />
      </button>
    </li>
  );
}
