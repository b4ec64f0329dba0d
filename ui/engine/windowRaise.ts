import { hostBridge, type HostWindow } from './host';

// Raising the desktop window for a ringing call, so a phone hidden in the tray is seen and heard.

const ON_TOP_PULSE_MS = 1500;

/** Runs `run` after `ms`, under the caller's timers (cancelled when it is disposed). */
export type Later = (ms: number, run: () => void) => void;

/** Raises the desktop window: up, visible, on top for 1.5 s, focused. Nothing in a plain browser. */
export async function bringWindowToFront(later: Later): Promise<void> {
  const bridge = hostBridge();
  if (!bridge) return;
  console.log('SIP Context: Incoming call, bringing the window to the front');
  let win: HostWindow;
  try {
    win = bridge.window.getCurrent();
  } catch (error) {
    console.warn('SIP Context: Host window not available, the window stays where it is:', error);
    return;
  }
  try {
    await win.unminimize();
    console.log('SIP Context: Window unminimized');
    await win.show();
    console.log('SIP Context: Window shown');
    await win.setAlwaysOnTop(true);
    console.log('SIP Context: Window set always on top');
    await win.setFocus();
    console.log('SIP Context: Window focused');
    later(ON_TOP_PULSE_MS, () => {
      win
        .setAlwaysOnTop(false)
        .then(() => console.log('SIP Context: Window always-on-top restored to false'))
        .catch((error: unknown) =>
          console.error('SIP Context: Failed to restore setAlwaysOnTop(false):', error),
        );
    });
  } catch (error) {
    console.error('SIP Context: Failed to bring the window to the front:', error);
    try {
      await win.show();
      await win.setFocus();
    } catch (fallbackError) {
      console.error('SIP Context: Fallback popup failed:', fallbackError);
    }
  }
}
