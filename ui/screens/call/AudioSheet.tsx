import { SlidersHorizontal } from 'lucide-react';
import { Dialog, DialogCloseButton } from '../../widgets/Dialog';
import { DeviceSettings } from '../settings/DeviceSettings';

/**
 * The running call's microphone, speaker and processing, the same choosers as Settings > Audio,
 * which the Call screen covers. A change takes effect in the call at once; Escape closes it.
 */
export function AudioSheet({ onClose }: { onClose: () => void }) {
  return (
    <Dialog
      backdropClassName="notes-backdrop animate-fade-in"
      className="notes-card audio-sheet"
      labelledBy="audio-sheet-title"
      active
      onClose={onClose}
    >
      <div className="notes-header">
        <SlidersHorizontal size={18} aria-hidden="true" className="notes-icon" />
        <h2 id="audio-sheet-title">Call Audio</h2>
        <DialogCloseButton className="icon-button" onClose={onClose} />
      </div>
      <div className="audio-sheet-rows">
        <DeviceSettings inCall />
      </div>
      <button type="button" className="notes-done" onClick={onClose}>
        Done
      </button>
    </Dialog>
  );
}
