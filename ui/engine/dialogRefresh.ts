import { SessionState, type Web } from 'sip.js';
import type { Call } from './call';
import { peerConnectionOf } from './callControls';
import { AUDIO_OPTIONS } from './callMedia';
import { sendReInvite } from './reInvite';
import type { Later } from './windowRaise';

// The refresh of an answered call once the phone is registered again on a new connection: a
// re-INVITE, so the far end learns the new contact (and ICE restarts where the media broke).

export interface DialogRefreshDeps {
  stillWanted: () => boolean;
  later: Later;
  onDialogGone: () => void;
}

/** Refreshes the call's dialog; a call we hold by signalling stays held. */
export function refreshDialog(call: Call, deps: DialogRefreshDeps): void {
  const session = call.session;
  if (!session || session.state !== SessionState.Established) return;
  const media = peerConnectionOf(session)?.connectionState;
  const iceRestart = media === 'disconnected' || media === 'failed';
  console.log(
    `SIP Context: Refreshing the call on the new connection (ICE restart: ${iceRestart})`,
  );
  sendReInvite({
    session,
    options: {
      ...AUDIO_OPTIONS,
      offerOptions: { iceRestart },
      ...(call.heldBySignal ? { hold: true } : {}),
    } as Web.SessionDescriptionHandlerOptions,
    stillWanted: deps.stillWanted,
    later: deps.later,
    logs: {
      accepted: 'SIP Context: Call refreshed.',
      answered: 'SIP Context: Call refresh answered',
      notNow: 'SIP Context: Could not refresh the call now:',
    },
    onDialogGone: deps.onDialogGone,
  });
}
