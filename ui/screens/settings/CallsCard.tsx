import { Voicemail } from 'lucide-react';
import { usePresence } from '../../bindings/PresenceContext';
import { TextField } from '../../widgets/TextField';

const LINE_STATUS_NOT_OFFERED = 'Line status is not offered by your PBX';

/** Settings > Calls: the voicemail number, and whether the PBX offers line status. */
export function CallsCard() {
  const voicemailNumber = usePresence((presence) => presence.voicemailNumber);
  const lineStatusUnavailable = usePresence((presence) => presence.lineStatusUnavailable);
  const setVoicemailNumber = usePresence((presence) => presence.setVoicemailNumber);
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
      </div>
      {lineStatusUnavailable && (
        <>
          <hr className="settings-rule" />
          <p className="settings-hint" role="status">
            {LINE_STATUS_NOT_OFFERED}
          </p>
        </>
      )}
    </div>
  );
}
