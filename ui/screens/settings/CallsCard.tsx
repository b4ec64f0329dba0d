import { Hand, Voicemail } from 'lucide-react';
import { usePresence } from '../../bindings/PresenceContext';
import { TextField } from '../../widgets/TextField';

export const LINE_STATUS_NOT_OFFERED = 'Line status is not offered by your PBX';

/** Settings > Calls: the voicemail number and the pickup code, and whether line status works. */
export function CallsCard() {
  const voicemailNumber = usePresence((presence) => presence.voicemailNumber);
  const pickupCode = usePresence((presence) => presence.pickupCode);
  const lineStatusUnavailable = usePresence((presence) => presence.lineStatusUnavailable);
  const setVoicemailNumber = usePresence((presence) => presence.setVoicemailNumber);
  const setPickupCode = usePresence((presence) => presence.setPickupCode);
  return (
    <div className="settings-card">
      <h2 className="settings-heading">📞 Calls</h2>
      <div className="form-stack">
        <TextField
          label="Voicemail Number"
          icon={Voicemail}
          hint='Called by the voicemail key, or by holding "1" on the keypad.'
          type="text"
          inputMode="tel"
          autoComplete="off"
          placeholder="e.g. *97"
          value={voicemailNumber}
          onValueChange={setVoicemailNumber}
        />
        <TextField
          label="Pickup Code"
          icon={Hand}
          hint="Dialled before a colleague's extension to take a call ringing there."
          type="text"
          inputMode="tel"
          autoComplete="off"
          placeholder="e.g. *8"
          value={pickupCode}
          onValueChange={setPickupCode}
        />
      </div>
      {lineStatusUnavailable && (
        <p className="settings-hint" role="status">
          {LINE_STATUS_NOT_OFFERED}
        </p>
      )}
    </div>
  );
}
