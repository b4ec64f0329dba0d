import { Phone, type LucideIcon } from 'lucide-react';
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

/** A screen's scrolling list of cards, or an icon over a line of text when there are none. */
export function CardList({
  emptyIcon: EmptyIcon,
  emptyText,
  children,
}: {
  emptyIcon: LucideIcon;
  emptyText: string;
  children: ReactNode[];
}) {
  return (
    <div className="screen-scroll">
      {children.length ? (
        <ul className="card-list">{children}</ul>
      ) : (
        <div className="list-empty">
          <EmptyIcon size={36} />
          {emptyText}
        </div>
      )}
    </div>
  );
}
