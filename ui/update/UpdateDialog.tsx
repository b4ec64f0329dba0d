// Placeholder until the update checker lands: the dialog over everything, shown when an update is offered.
export function UpdateDialog() {
  return null;
}
