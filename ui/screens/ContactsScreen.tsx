// Placeholder until this screen lands.
export function ContactsScreen() {
  return <div>ContactsScreen</div>;
}
