import { TABS, type TabId } from './tabs';

export function TabBar({
  active,
  onSelect,
  inert,
}: {
  active: TabId;
  onSelect: (tab: TabId) => void;
  /** Covered by the Call screen. */
  inert: boolean;
}) {
  return (
    <nav className="tab-bar" inert={inert}>
      {TABS.map(({ id, label, Icon }) => (
        <button
          key={id}
          type="button"
          className={`tab-button${id === active ? ' tab-button-active' : ''}`}
          aria-current={id === active ? 'page' : undefined}
          onClick={() => onSelect(id)}
        >
          <span className="tab-icon-pill">
            <Icon size={22} strokeWidth={id === active ? 2.4 : 2} aria-hidden="true" />
          </span>
          <span className="tab-label">{label}</span>
        </button>
      ))}
    </nav>
  );
}
