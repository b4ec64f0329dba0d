import { Signal } from 'lucide-react';
import { useDoNotDisturb, useSipFields } from '../../bindings/SipContext';
import type { RegistrationState } from '../../engine/types';
import { useClock } from './useClock';

const PILL: Record<RegistrationState, { label: string; tone: string }> = {
  Registered: { label: 'Connected', tone: 'success' },
  Registering: { label: 'Connecting', tone: 'pending' },
  RegistrationFailed: { label: 'Failed', tone: 'failed' },
  Unregistered: { label: 'Disconnected', tone: 'failed' },
};

export function StatusBar({ onOpenSettings }: { onOpenSettings: () => void }) {
  const { registrationState } = useSipFields('registrationState');
  const clock = useClock();
  const registration = PILL[registrationState] ?? PILL.Unregistered;
  // Do Not Disturb matters more while it is on; the dot still tells the registration.
  const pill = useDoNotDisturb() ? { ...registration, label: 'DND' } : registration;
  return (
    <header className="status-bar">
      <span className="status-clock">{clock}</span>
      <div className="status-right">
        <button
          type="button"
          className="registration-pill"
          title={pill === registration ? undefined : `Do Not Disturb, ${registration.label}`}
          onClick={onOpenSettings}
        >
          <span className={`registration-dot registration-dot-${pill.tone}`} />
          <span key={pill.label} className="registration-label animate-fade-in">
            {pill.label}
          </span>
        </button>
        <Signal size={16} aria-hidden="true" className="status-signal" />
      </div>
    </header>
  );
}
