import { SlidersHorizontal } from 'lucide-react';
import { DeviceSettings } from '../settings/DeviceSettings';
import { CallSheet } from './CallSheet';

/**
 * The running call's microphone, speaker and processing, the same choosers as Settings > Audio,
 * which the Call screen covers. A change takes effect in the call at once; Escape closes it.
 */
export function AudioSheet({ onClose }: { onClose: () => void }) {
  return (
    <CallSheet
      title="Call Audio"
      titleId="audio-sheet-title"
      icon={SlidersHorizontal}
      className="audio-sheet"
      onClose={onClose}
    >
      <div className="audio-sheet-rows">
        <DeviceSettings inCall />
      </div>
      <button type="button" className="notes-done" onClick={onClose}>
        Done
      </button>
    </CallSheet>
  );
}
