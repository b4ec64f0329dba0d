import { useState } from 'react';
import { useSipSelector } from '../../bindings/SipContext';
import {
  DTMF_METHODS,
  readDtmfMethod,
  readSignalHold,
  writeDtmfMethod,
  writeSignalHold,
  type DtmfMethod,
} from '../../engine/callSettings';
import { SegmentedChoice, SwitchRow } from './PreferenceCards';

const NOT_SAVED = 'The call setting could not be saved: the browser storage refused it.';

/** How hold and keys pressed during a call reach the far end. */
export function CallsCard() {
  const setAlertMessage = useSipSelector((api) => api.setAlertMessage);
  const [signalHold, setSignalHold] = useState(readSignalHold);
  const [dtmfMethod, setDtmfMethod] = useState(readDtmfMethod);

  const changeSignalHold = (on: boolean) => {
    if (writeSignalHold(on)) setSignalHold(on);
    else setAlertMessage(NOT_SAVED);
  };
  const changeDtmfMethod = (method: DtmfMethod) => {
    if (writeDtmfMethod(method)) setDtmfMethod(method);
    else setAlertMessage(NOT_SAVED);
  };

  return (
    <div className="settings-card">
      <h2 className="settings-heading">📞 Calls</h2>
      <SwitchRow
        label="Signal Hold"
        hint="Tell the other phone when you hold the call, and stop hearing it meanwhile"
        checked={signalHold}
        onChange={changeSignalHold}
      />
      <hr className="settings-rule" />
      <SegmentedChoice
        label="DTMF Method"
        hint="How keys pressed during a call reach the other end"
        choices={DTMF_METHODS.map((method) => ({ value: method, label: method }))}
        chosen={dtmfMethod}
        onChange={changeDtmfMethod}
      />
    </div>
  );
}
