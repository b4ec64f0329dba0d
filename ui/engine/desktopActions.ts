import type { DoNotDisturb, DoNotDisturbChange } from './doNotDisturb';
import { listenToHost, tellHost } from './host';
import type { PhoneStore } from './store';
import { runCallAction, type CallActionHandlers, type CallActionName } from './callActions';
import type { SipActions } from './types';

// What the desktop asks of the phone from outside its window: the command line's actions
// (talvera-phone --answer, ...), the buttons of the ringing call's notice, the tray's Do Not
// Disturb and a reminder's "Call Back".

export interface DesktopActionDependencies {
  store: PhoneStore;
  actions: CallActionHandlers & Pick<SipActions, 'makeCall'>;
  doNotDisturb: DoNotDisturb;
}

type Args = Record<string, unknown>;
/** Nothing when the action was done; otherwise why not, a sentence for the user. */
type Refusal = string | undefined;
type Handler = (deps: DesktopActionDependencies, args: Args) => Refusal;

/** Runs the shared call action where it acts; refuses with `refusal` elsewhere. */
const call =
  (name: CallActionName, refusal: string): Handler =>
  (deps) =>
    runCallAction(name, deps.store.state.callState, deps.actions) ? undefined : refusal;

const DND_CHANGES: readonly unknown[] = ['on', 'off', 'toggle'] satisfies DoNotDisturbChange[];
const NOT_RINGING = 'No call is ringing.';

/** Each action acts only where it means something: a hotkey pressed at the wrong time does nothing. */
const DESKTOP_ACTIONS: Record<string, Handler> = {
  answer: call('answer', NOT_RINGING),
  decline: call('decline', NOT_RINGING),
  hangup: call('hangup', 'There is no call to end.'),
  toggleMute: call('mute', 'There is no call to mute.'),
  dnd: (deps, args) => {
    if (!DND_CHANGES.includes(args.state)) return 'Do Not Disturb takes on, off or toggle.';
    deps.doNotDisturb.change(args.state as DoNotDisturbChange);
    return undefined;
  },
};

function doAction(deps: DesktopActionDependencies, args: Args): Refusal {
  const name = String(args.action);
  if (Object.hasOwn(DESKTOP_ACTIONS, name)) return DESKTOP_ACTIONS[name](deps, args);
  return `The phone has no action ${JSON.stringify(name)}.`;
}

/**
 * Carries the host's `desktopAction` and `callBack` events to the phone; returns the stop function.
 * An action that carries a request number (the command line's) is answered with its outcome.
 */
export function followDesktopActions(deps: DesktopActionDependencies): () => void {
  return listenToHost((event, args) => {
    if (event === 'callBack') {
      if (typeof args.number === 'string' && args.number) deps.actions.makeCall(args.number);
      return;
    }
    if (event !== 'desktopAction') return;
    const refusal = doAction(deps, args);
    if (typeof args.request === 'number') {
      tellHost('desktop_action_outcome', {
        request: args.request,
        done: refusal === undefined,
        ...(refusal === undefined ? {} : { refusal }),
      });
    } else if (refusal !== undefined) {
      console.warn('Talvera: ignored the desktop action', args.action, refusal);
    }
  });
}
