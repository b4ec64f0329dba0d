import type { DoNotDisturb, DoNotDisturbChange } from './doNotDisturb';
import { listenToHost } from './host';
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
type Handler = (deps: DesktopActionDependencies, args: Args) => void;

const call = (name: CallActionName) => (deps: DesktopActionDependencies) =>
  void runCallAction(name, deps.store.state.callState, deps.actions);

const DND_CHANGES: readonly unknown[] = ['on', 'off', 'toggle'] satisfies DoNotDisturbChange[];

/** Each action acts only where it means something: a hotkey pressed at the wrong time does nothing. */
const DESKTOP_ACTIONS: Record<string, Handler> = {
  answer: call('answer'),
  decline: call('decline'),
  hangup: call('hangup'),
  toggleMute: call('mute'),
  dnd: (deps, args) => {
    if (DND_CHANGES.includes(args.state))
      deps.doNotDisturb.change(args.state as DoNotDisturbChange);
    else console.warn('Talvera: ignored a Do Not Disturb change to', args.state);
  },
};

/** Carries the host's `desktopAction` and `callBack` events to the phone; returns the stop function. */
export function followDesktopActions(deps: DesktopActionDependencies): () => void {
  return listenToHost((event, args) => {
    if (event === 'callBack') {
      if (typeof args.number === 'string' && args.number) deps.actions.makeCall(args.number);
      return;
    }
    if (event !== 'desktopAction') return;
    const name = String(args.action);
    if (Object.hasOwn(DESKTOP_ACTIONS, name)) DESKTOP_ACTIONS[name](deps, args);
    else console.warn('Talvera: ignored the desktop action', name);
  });
}
