import { useState } from 'react';
import { PhoneIncoming, Voicemail } from 'lucide-react';
import { useAppSettings } from '../../bindings/SipContext';
import { usePresence } from '../../bindings/PresenceContext';
import { DTMF_METHODS, type DtmfMethod } from '../../engine/callSettings';
import { TextField } from '../../widgets/TextField';
import { DoNotDisturbRow } from './DoNotDisturbRow';
import { SegmentedChoice, SwitchRow } from './SettingsRows';

const LINE_STATUS_NOT_OFFERED = 'Line status is not offered by your PBX';

/**
 * Settings > Calls: Do Not Disturb, how hold and keys pressed during a call reach the far end,
 * call waiting, the voicemail number and pickup code, and whether the PBX offers line status.
 */
export function CallsCard() {
  const settings = useAppSettings().calls;
  const [signalHold, setSignalHold] = useState(settings.signalHold);
  const [dtmfMethod, setDtmfMethod] = useState(settings.dtmfMethod);
  const [callWaiting, setCallWaiting] = useState(settings.callWaiting);
  const voicemailNumber = usePresence((presence) => presence.voicemailNumber);
  const lineStatusUnavailable = usePresence((presence) => presence.lineStatusUnavailable);
  const setVoicemailNumber = usePresence((presence) => presence.setVoicemailNumber);
  const pickupCode = usePresence((presence) => presence.pickupCode);
  const setPickupCode = usePresence((presence) => presence.setPickupCode);

  // A choice that could not be stored is told to the user by the settings and not shown as made.
  const changeSignalHold = (on: boolean) => {
    if (settings.setSignalHold(on)) setSignalHold(on);
  };
  const changeCallWaiting = (on: boolean) => {
    if (settings.setCallWaiting(on)) setCallWaiting(on);
  };
  const changeDtmfMethod = (method: DtmfMethod) => {
    if (settings.setDtmfMethod(method)) setDtmfMethod(method);
  };

  return (
    <div className="settings-card">
      <h2 className="settings-heading">📞 Calls</h2>
      <DoNotDisturbRow />
      <hr className="settings-rule" />
      <SwitchRow
        label="Signal Hold"
        hint="Tell the other phone when you hold the call, and stop hearing it meanwhile"
        checked={signalHold}
        onChange={changeSignalHold}
      />
      <hr className="settings-rule" />
      <SwitchRow
        label="Call Waiting"
        hint="Let a second caller wait with a short tone while you talk, instead of hearing busy"
        checked={callWaiting}
        onChange={changeCallWaiting}
      />
      <hr className="settings-rule" />
      <SegmentedChoice
        label="DTMF Method"
        hint="How keys pressed during a call reach the other end"
        choices={DTMF_METHODS.map((method) => ({ value: method, label: method }))}
        chosen={dtmfMethod}
        onChange={changeDtmfMethod}
      />
      <hr className="settings-rule" />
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
          icon={PhoneIncoming}
          hint="Dialled before a ringing colleague's extension by Pick Up, when the PBX cannot take the call over by itself."
          type="text"
          inputMode="tel"
          autoComplete="off"
          placeholder="e.g. *8"
          value={pickupCode}
          onValueChange={setPickupCode}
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
