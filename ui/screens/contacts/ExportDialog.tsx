import { FileSpreadsheet, IdCard } from 'lucide-react';
import { writeContactsCsv } from '../../engine/contactTransfer/csvWriter';
import { writeVCards } from '../../engine/contactTransfer/vcardWriter';
import type { Contact } from '../../engine/types';
import { DialogAction, DialogCard } from '../../widgets/DialogCard';
import { saveTextFile } from './saveTextFile';

const FORMATS = [
  {
    label: 'vCard 4.0 (.vcf)',
    icon: IdCard,
    fileName: 'contacts.vcf',
    type: 'text/vcard;charset=utf-8',
    write: writeVCards,
  },
  {
    label: 'CSV (.csv)',
    icon: FileSpreadsheet,
    fileName: 'contacts.csv',
    type: 'text/csv;charset=utf-8',
    write: writeContactsCsv,
  },
];

/** Saves every contact as one file in the format the user picks. */
export function ExportDialog({
  contacts,
  onClose,
}: {
  contacts: readonly Contact[];
  onClose: () => void;
}) {
  return (
    <DialogCard label="Export Contacts" onClose={onClose}>
      <h2 className="dialog-heading">Export Contacts</h2>
      <p className="import-summary">
        All {contacts.length} {contacts.length === 1 ? 'contact' : 'contacts'}, as one file:
      </p>
      <div className="dialog-actions">
        {FORMATS.map(({ label, icon, fileName, type, write }) => (
          <DialogAction
            key={fileName}
            icon={icon}
            tone="primary"
            onClick={() => {
              saveTextFile(fileName, type, write(contacts));
              onClose();
            }}
          >
            {label}
          </DialogAction>
        ))}
      </div>
    </DialogCard>
  );
}
