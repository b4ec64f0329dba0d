import type { CallState, SipActions } from './types';

// The call actions that keys, the desktop (command line, notices, tray) and the screens share: each
// with the states where it acts and what it runs. One table, so that a key in the window and a
// desktop hotkey never disagree about when an action applies.

export type CallActionHandlers = Pick<
  SipActions,
  'answerCall' | 'hangupCall' | 'toggleMute' | 'toggleHold'
>;

interface CallAction {
  /** The call states in which the action acts; anywhere else it does nothing. */
  states: readonly CallState[];
  run: (handlers: CallActionHandlers) => void;
}

export const CALL_ACTIONS = {
  answer: { states: ['Incoming'], run: (handlers) => handlers.answerCall() },
  decline: { states: ['Incoming'], run: (handlers) => handlers.hangupCall() },
  hangup: {
    states: ['Calling', 'Incoming', 'Active', 'Held'],
    run: (handlers) => handlers.hangupCall(),
  },
  // A mute pressed while the call still rings out holds for the microphone it opens.
  mute: { states: ['Calling', 'Active', 'Held'], run: (handlers) => handlers.toggleMute() },
  hold: { states: ['Active', 'Held'], run: (handlers) => handlers.toggleHold() },
} as const satisfies Record<string, CallAction>;

export type CallActionName = keyof typeof CALL_ACTIONS;

/** Whether the action `name` acts while the call is in `callState`. */
export const callActionActs = (name: CallActionName, callState: CallState): boolean =>
  (CALL_ACTIONS[name].states as readonly CallState[]).includes(callState);

/** Runs the action `name` on `handlers` when it acts in `callState`; returns whether it ran. */
export function runCallAction(
  name: CallActionName,
  callState: CallState,
  handlers: CallActionHandlers,
): boolean {
  if (!callActionActs(name, callState)) return false;
  CALL_ACTIONS[name].run(handlers);
  return true;
}
