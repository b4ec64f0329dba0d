import { isPbxExtension } from '../../engine/presence';
import { usePresence } from '../../bindings/PresenceContext';
import { MAX_WATCHED_LINES } from '../../engine/presenceStore';
import type { Contact } from '../../engine/types';
import { SwitchRow } from '../settings/SettingsRows';
import './lines.css';

/** A contact's "Watch Line" switch, for a contact whose number is an extension on our PBX. */
export function WatchLineSwitch({ contact }: { contact: Contact }) {
  const watched = usePresence((presence) => presence.watchedLines.includes(contact.id));
  const full = usePresence((presence) => presence.watchedLines.length >= MAX_WATCHED_LINES);
  const setLineWatched = usePresence((presence) => presence.setLineWatched);
  const stoppedReason = usePresence((presence) =>
    watched ? presence.lines[contact.id]?.reason : undefined,
  );
  if (!isPbxExtension(contact.number)) return null;
  const atLimit = full && !watched;
  return (
    <div className="watch-line">
      <SwitchRow
        label="Watch Line"
        hint={
          atLimit
            ? `At most ${MAX_WATCHED_LINES} lines can be watched.`
            : stoppedReason
              ? `Line status stopped: ${stoppedReason}`
              : 'Show whether this line is idle, ringing or on a call'
        }
        checked={watched}
        disabled={atLimit}
        onChange={(on) => setLineWatched(contact.id, on)}
      />
    </div>
  );
}
