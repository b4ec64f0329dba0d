import { useVirtualizer } from '@tanstack/react-virtual';
import { Phone, type LucideIcon } from 'lucide-react';
import { useRef, type CSSProperties, type ReactNode } from 'react';

/** A card's usual height (one line of details) and the space between cards, in pixels. */
const CARD_HEIGHT = 66;
const CARD_GAP = 8;
/** Cards kept rendered beyond each edge of the visible ones, so a fast scroll shows no gap. */
const OVERSCAN = 6;

/**
 * A row of a card list: a leading mark, a title over a line of details, and a round call button
 * that calls without opening the card. A click anywhere else opens the card; for the keyboard and
 * screen readers the mark, title and details are one button that opens it.
 */
export function ListCard({
  leading,
  title,
  titleStyle,
  meta,
  action,
  callLabel,
  callTitle,
  onOpen,
  onCall,
}: {
  leading: ReactNode;
  title: string;
  titleStyle?: CSSProperties;
  /** The details, in order; empty ones are left out. */
  meta: ReactNode[];
  /** A control of its own before the call button; it stops its clicks from opening the card. */
  action?: ReactNode;
  callLabel: string;
  callTitle?: string;
  onOpen: () => void;
  onCall: () => void;
}) {
  return (
    <div className="list-card" onClick={onOpen}>
      {/* Its click reaches the row, which opens the card. */}
      <button type="button" className="list-card-open">
        {leading}
        <span className="list-card-body">
          <span className="list-card-title" style={titleStyle}>
            {title}
          </span>
          <MetaLine items={meta} />
        </span>
      </button>
      {action}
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
        <Phone size={18} fill="currentColor" aria-hidden="true" />
      </button>
    </div>
  );
}

/**
 * Details separated by dim "•" signs, wrapping between them. Each item after the first carries
 * the sign before it, and a sign that lands at the start of a line is clipped off.
 */
function MetaLine({ items }: { items: ReactNode[] }) {
  return (
    <span className="list-card-meta">
      {items
        .filter((item) => item !== false && item != null && item !== '')
        .map((item, index) => (
          <span key={index} className="meta-item">
            {index > 0 && (
              <span className="meta-separator" aria-hidden="true">
                •
              </span>
            )}
            {item}
          </span>
        ))}
    </span>
  );
}

/**
 * A screen's scrolling list of cards, or an icon over a line of text when there are none. Only
 * the cards in view (and a few beyond) are in the document, so a list of thousands scrolls and
 * updates as lightly as a short one; each card's height is measured as it is shown.
 */
export function CardList<T>({
  items,
  itemKey,
  renderItem,
  emptyIcon: EmptyIcon,
  emptyText,
  footer,
}: {
  items: readonly T[];
  itemKey: (item: T) => string;
  renderItem: (item: T) => ReactNode;
  emptyIcon: LucideIcon;
  emptyText: string;
  /** What follows the cards in the same scroll, such as results from elsewhere. */
  footer?: ReactNode;
}) {
  const scrollRef = useRef<HTMLDivElement>(null);
  // The virtualizer keeps its state outside React; it re-renders this list itself.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => CARD_HEIGHT,
    getItemKey: (index) => itemKey(items[index]),
    gap: CARD_GAP,
    overscan: OVERSCAN,
  });
  const rows = virtualizer.getVirtualItems();
  const first = rows[0]?.start ?? 0;
  const end = rows.at(-1)?.end ?? 0;
  return (
    <div className="screen-scroll" ref={scrollRef}>
      {items.length ? (
        <ul
          className="card-list"
          style={{ paddingTop: first, paddingBottom: virtualizer.getTotalSize() - end }}
        >
          {rows.map((row) => (
            <li key={row.key} data-index={row.index} ref={virtualizer.measureElement}>
              {renderItem(items[row.index])}
            </li>
          ))}
        </ul>
      ) : (
        <div className="list-empty">
          <EmptyIcon size={36} aria-hidden="true" />
          {emptyText}
        </div>
      )}
      {footer}
    </div>
  );
}
