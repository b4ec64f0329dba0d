import { CircleAlert, X } from 'lucide-react';
import { useEffect, useEffectEvent } from 'react';
import { useSipFields } from '../../bindings/SipContext';

const SHOWN_MS = 4000;

/** The engine's notice, dismissed 4 s after a new text arrives; the same text again changes nothing. */
export function AlertToast() {
  const { alertMessage, setAlertMessage } = useSipFields('alertMessage', 'setAlertMessage');
  const dismiss = useEffectEvent(() => setAlertMessage(null));

  useEffect(() => {
    if (!alertMessage) return;
    const timer = setTimeout(dismiss, SHOWN_MS);
    return () => clearTimeout(timer);
  }, [alertMessage]);

  if (!alertMessage) return null;
  return (
    <div className="alert-toast toast-slide-down" role="alert">
      <span className="alert-toast-icon">
        <CircleAlert size={18} aria-hidden="true" />
      </span>
      <p className="alert-toast-text">{alertMessage}</p>
      <button
        type="button"
        className="alert-toast-dismiss"
        title="Dismiss"
        aria-label="Dismiss"
        onClick={() => setAlertMessage(null)}
      >
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}
