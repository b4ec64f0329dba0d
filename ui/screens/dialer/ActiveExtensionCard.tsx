import { RefreshCw, TriangleAlert, Wifi, WifiOff, type LucideIcon } from 'lucide-react';
import type { RegistrationState } from '../../engine/types';
import { VoicemailButton } from './VoicemailButton';

const TILES: Record<RegistrationState, { Icon: LucideIcon; tone: string }> = {
  Registered: { Icon: Wifi, tone: 'success' },
  Registering: { Icon: RefreshCw, tone: 'pending' },
  RegistrationFailed: { Icon: TriangleAlert, tone: 'failed' },
  Unregistered: { Icon: WifiOff, tone: 'neutral' },
};

export function ActiveExtensionCard({
  username,
  registrationState,
}: {
  username: string;
  registrationState: RegistrationState;
}) {
  const { Icon, tone } = TILES[registrationState] ?? TILES.Unregistered;
  return (
    <div className="extension-card animate-fade-in">
      <span className={`extension-tile extension-tile-${tone}`} data-testid="extension-tile">
        <Icon
          size={20}
          aria-hidden="true"
          className={registrationState === 'Registering' ? 'animate-spin' : undefined}
        />
      </span>
      <div className="extension-text">
        <span className="extension-label">Active Extension</span>
        <span className="extension-value">{username || 'None'}</span>
      </div>
      <VoicemailButton />
    </div>
  );
}
