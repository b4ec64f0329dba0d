import { Voicemail } from 'lucide-react';
import type { VoicemailStatus } from '../../engine/messageSummary';
import { usePresence } from '../../bindings/PresenceContext';
import { useSipSelector } from '../../bindings/SipContext';

const NO_VOICEMAIL_NUMBER = 'No voicemail number: set one in Settings > Calls.';

/** "Voicemail, 2 new messages": the count as screen readers and the tooltip give it. */
function voicemailLabel(status: VoicemailStatus | null): string {
  if (!status?.waiting) return 'Voicemail';
  const count = status.newMessages;
  if (count === null) return 'Voicemail, new messages';
  return `Voicemail, ${count} new ${count === 1 ? 'message' : 'messages'}`;
}

/**
 * The voicemail key of the "ACTIVE EXTENSION" card: its badge counts the new voicemails, and it
 * calls the voicemail number. Shown once either is known.
 */
export function VoicemailButton() {
  const voicemail = usePresence((presence) => presence.voicemail);
  const voicemailNumber = usePresence((presence) => presence.voicemailNumber);
  const callVoicemail = usePresence((presence) => presence.callVoicemail);
  const setAlertMessage = useSipSelector((api) => api.setAlertMessage);
  if (!voicemail && !voicemailNumber) return null;
  const label = voicemailLabel(voicemail);
  const count = voicemail?.waiting ? voicemail.newMessages : 0;
  return (
    <button
      type="button"
      className="voicemail-button"
      aria-label={label}
      title={label}
      onClick={() => (voicemailNumber ? callVoicemail() : setAlertMessage(NO_VOICEMAIL_NUMBER))}
    >
      <Voicemail size={20} aria-hidden="true" />
      {count !== 0 && (
        <span className="voicemail-badge" data-testid="voicemail-badge" aria-hidden="true">
          {count ?? '•'}
        </span>
      )}
    </button>
  );
}
