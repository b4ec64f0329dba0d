import type { DoNotDisturb } from './doNotDisturb';
import type { PresenceStore } from './presenceStore';

/** What the tray icon's tooltip and menu show (the host's `set_tray_status`). */
export interface TrayStatus {
  doNotDisturb: boolean;
  newVoicemails: number;
}

/** Sends the tray's status now and at each change of it; returns the stop function. */
export function followTrayStatus(
  doNotDisturb: DoNotDisturb,
  presence: PresenceStore,
  send: (status: TrayStatus) => void,
): () => void {
  let last: TrayStatus | undefined;
  const update = () => {
    const status = {
      doNotDisturb: doNotDisturb.isOn(),
      newVoicemails: presence.state.voicemail?.newMessages ?? 0,
    };
    if (last?.doNotDisturb === status.doNotDisturb && last.newVoicemails === status.newVoicemails) {
      return;
    }
    last = status;
    send(status);
  };
  update();
  const stops = [doNotDisturb.subscribe(update), presence.subscribe(update)];
  return () => stops.forEach((stop) => stop());
}
