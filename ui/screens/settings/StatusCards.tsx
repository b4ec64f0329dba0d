import { RefreshCw, TriangleAlert, Wifi, WifiOff, type LucideIcon } from 'lucide-react';
import type { RegistrationState, SipConfig } from '../../engine/types';

const STATUS: Record<RegistrationState, { label: string; tone: string; icon: LucideIcon }> = {
  Registered: { label: 'Connected', tone: 'success', icon: Wifi },
  Registering: { label: 'Connecting', tone: 'primary', icon: RefreshCw },
  RegistrationFailed: { label: 'Failed', tone: 'tertiary', icon: TriangleAlert },
  Unregistered: { label: 'Disconnected', tone: 'muted', icon: WifiOff },
};

export function RegistrationStatusCard({ state }: { state: RegistrationState }) {
  const { label, tone, icon: Icon } = STATUS[state];
  return (
    <div className={`settings-card status-card tone-${tone}`}>
      <p className="settings-caption">Registration Status</p>
      {/* Keyed by state so the value fades in anew on every change. */}
      <p key={state} className="status-value animate-fade-in" role="status">
        <Icon size={20} className={state === 'Registering' ? 'animate-spin' : undefined} />
        {label}
      </p>
    </div>
  );
}

export function ActiveConnectionCard({
  account,
  state,
  onConnect,
  onDisconnect,
}: {
  account: SipConfig;
  state: RegistrationState;
  onConnect: () => void;
  onDisconnect: () => void;
}) {
  return (
    <div className="settings-card connection-card">
      <div className="connection-text">
        <p className="settings-caption">Active Connection</p>
        <p className="connection-extension">Extension {account.username}</p>
        <p className="connection-domain">{account.domain}</p>
      </div>
      {state === 'Registered' ? (
        <button type="button" className="pill-button tone-tertiary" onClick={onDisconnect}>
          Disconnect
        </button>
      ) : state === 'Registering' ? (
        <button type="button" className="pill-button tone-primary animate-pulse" disabled>
          Connecting
        </button>
      ) : (
        <button type="button" className="pill-button tone-primary" onClick={onConnect}>
          Connect
        </button>
      )}
    </div>
  );
}
