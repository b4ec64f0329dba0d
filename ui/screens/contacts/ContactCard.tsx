import type { Contact } from '../../engine/types';
import { Avatar } from '../../widgets/Avatar';
import { ListCard } from '../../widgets/ListCard';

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
  return (
    <ListCard
      leading={<Avatar name={contact.name} size={40} dark={dark} />}
      title={contact.name}
      meta={[contact.number, contact.email]}
      callLabel={`Call ${contact.name}`}
      onOpen={onOpen}
      onCall={onCall}
    />
  );
}
