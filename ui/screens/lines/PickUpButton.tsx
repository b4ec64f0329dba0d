import { PhoneIncoming } from 'lucide-react';
import { usePresence } from '../../bindings/PresenceContext';
import { pickupDial } from '../../engine/pickup';
import type { LineState } from '../../engine/presenceStore';
import './lines.css';

/**
 * "Pick Up" on the card of a watched colleague whose line rings, when the call can be taken (the
 * notification named it, or a pickup code is set); nothing otherwise.
 */
export function PickUpButton({
  contactId,
  extension,
  line,
}: {
  contactId: string;
  extension: string;
  line: LineState | undefined;
}) {
  const pickupCode = usePresence((presence) => presence.pickupCode);
  const pickUpLine = usePresence((presence) => presence.pickUpLine);
  if (!pickupDial(line, extension, pickupCode)) return null;
  return (
    <button
      type="button"
      className="pick-up-button"
      onClick={(event) => {
        event.stopPropagation();
        pickUpLine(contactId);
      }}
    >
      <PhoneIncoming size={14} aria-hidden="true" />
      Pick Up
    </button>
  );
}
