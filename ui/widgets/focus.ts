/** The focus can go back to an element still on the page and not covered. */
export function canTakeFocus(element: Element | null): element is HTMLElement {
  return element instanceof HTMLElement && element.isConnected && !element.closest('[inert]');
}

/** The focus went nowhere: it is on the page itself, or was on something that is gone. */
export function focusLost(): boolean {
  const focused = document.activeElement;
  return !focused || focused === document.body;
}
