// Placeholder until this screen lands.
export function RecentsScreen() {
  return <div>RecentsScreen</div>;
}
