import type { ReactNode } from 'react';
import './screen.css';

/** The fixed title block at the top of a tab screen, with an optional action at its right. */
export function ScreenHeader({
  title,
  subtitle,
  children,
}: {
  title: string;
  subtitle: string;
  children?: ReactNode;
}) {
  return (
    <header className="screen-header">
      <div>
        <h1 className="screen-title">{title}</h1>
        <p className="screen-subtitle">{subtitle}</p>
      </div>
      {children}
    </header>
  );
}
