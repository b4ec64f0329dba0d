import type { Contact } from '../../engine/types';
import { Avatar } from '../../widgets/Avatar';
import { ListCard } from '../../widgets/ListCard';
import { LampedNumber } from '../lines/LineLamp';
import { PickUpButton } from '../lines/PickUpButton';
import { useLine } from '../lines/useLine';

/** One address-book row: a click opens the contact, the round button calls it straight away. */
export function ContactCard({
  contact,
  dark,
  onOpen,
  onCall,
}: {
  contact: Contact;
  dark: boolean;
  onOpen: () => void;
  onCall: () => void;
}) {
  const line = useLine(contact.id);
  return (
    <ListCard
      leading={<Avatar name={contact.name} size={40} dark={dark} />}
      title={contact.name}
      meta={[<LampedNumber number={contact.number} line={line} />, contact.email]}
      action={<PickUpButton contactId={contact.id} extension={contact.number} line={line} />}
      callLabel={`Call ${contact.name}`}
      onOpen={onOpen}
      onCall={onCall}
    />
  );
}
