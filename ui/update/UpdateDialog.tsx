import { CircleArrowUp } from 'lucide-react';
import { Dialog } from '../widgets/Dialog';
import { useUpdate } from './UpdateContext';
import './UpdateDialog.css';

/** The offer of a newer version, over the whole frame; only "Later" takes it away. */
export function UpdateDialog() {
  const { updateAvailable } = useUpdate();
  return updateAvailable ? <UpdateOffer /> : null;
}

/** Holds the keyboard while shown; Escape is "Later". */
function UpdateOffer() {
  const { serverVersion, updateNotes, performUpdate, dismissUpdate } = useUpdate();
  return (
    <Dialog
      backdropClassName="update-dialog-backdrop"
      className="update-dialog"
      role="alertdialog"
      labelledBy="update-dialog-title"
      describedBy="update-dialog-version"
      active
      onClose={dismissUpdate}
    >
      <div className="update-dialog-icon">
        <CircleArrowUp size={32} aria-hidden="true" />
      </div>
      <h2 id="update-dialog-title" className="update-dialog-title">
        Update Available
      </h2>
      <p id="update-dialog-version" className="update-dialog-version">
        Version {serverVersion} is now ready.
      </p>
      <div className="update-dialog-notes">
        <h3 className="update-dialog-notes-label">What&apos;s New</h3>
        <p className="update-dialog-notes-text">{updateNotes}</p>
      </div>
      <div className="update-dialog-actions">
        <button type="button" className="update-dialog-later" onClick={dismissUpdate}>
          Later
        </button>
        <button type="button" className="update-dialog-update" onClick={() => void performUpdate()}>
          Update Now
        </button>
      </div>
    </Dialog>
  );
}
