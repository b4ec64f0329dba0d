import { useState } from 'react';
import { useSipFields } from '../../bindings/SipContext';
import { MAX_IMPORT_BYTES, readContactFile } from '../../engine/contactTransfer/contactFile';
import type { DuplicateChoice, ImportEntry } from '../../engine/contactTransfer/importEntries';
import { previewImport, type ImportPreview } from '../../engine/contactTransfer/importPlan';

/** Where an import stands: nothing open, a file being read, its preview, or why it failed. */
export type ImportState =
  | { step: 'closed' }
  | { step: 'reading'; fileName: string }
  | {
      step: 'preview';
      fileName: string;
      preview: ImportPreview;
      entries: ImportEntry[];
      notStored?: boolean;
    }
  | { step: 'failed'; fileName: string; message: string };

const tooLarge = (file: File) =>
  `"${file.name}" is too large (${(file.size / 1024 / 1024).toFixed(1)} MB); files up to 20 MB can be imported.`;

/**
 * Reads a chosen or dropped file into a preview; nothing is stored until `confirm`. A file too
 * large to import is turned away before it is read into memory.
 */
export function useContactImport() {
  const { contacts, importContacts, setAlertMessage } = useSipFields(
    'contacts',
    'importContacts',
    'setAlertMessage',
  );
  const [state, setState] = useState<ImportState>({ step: 'closed' });

  const open = async (file: File) => {
    if (file.size > MAX_IMPORT_BYTES) {
      setState({ step: 'failed', fileName: file.name, message: tooLarge(file) });
      return;
    }
    setState({ step: 'reading', fileName: file.name });
    try {
      const result = readContactFile(file.name, new Uint8Array(await file.arrayBuffer()));
      if (!result.ok) setState({ step: 'failed', fileName: file.name, message: result.message });
      else {
        const preview = previewImport(contacts, result);
        setState({ step: 'preview', fileName: file.name, preview, entries: result.entries });
      }
    } catch (error) {
      console.error('Talvera: the contacts file could not be read:', error);
      setState({
        step: 'failed',
        fileName: file.name,
        message: `"${file.name}" could not be read.`,
      });
    }
  };

  const confirm = (duplicates: DuplicateChoice) => {
    if (state.step !== 'preview') return;
    if (!importContacts(state.entries, duplicates)) {
      setState({ ...state, notStored: true });
      return;
    }
    const count =
      state.preview.fresh.length + (duplicates === 'update' ? state.preview.duplicates.length : 0);
    setAlertMessage(`${count} ${count === 1 ? 'contact' : 'contacts'} imported.`);
    setState({ step: 'closed' });
  };

  return { state, open, confirm, close: () => setState({ step: 'closed' }) };
}
