import { useEffect, useEffectEvent } from 'react';
import { useSipFields } from '../../bindings/SipContext';
import { isContactFile, offerContactFile } from '../contacts/contactFileDrop';
import type { TabId } from './tabs';

const hasFiles = (event: DragEvent) => event.dataTransfer?.types.includes('Files') ?? false;

/**
 * Takes files dropped anywhere on the window: a vCard or CSV file opens the import preview on the
 * Contacts tab, anything else is turned away with a word. The page itself never opens a dropped
 * file. Renders nothing.
 */
export function ContactFileDrop({ onShowTab }: { onShowTab: (tab: TabId) => void }) {
  const { callState, setAlertMessage } = useSipFields('callState', 'setAlertMessage');

  const onDrop = useEffectEvent((file: File) => {
    if (!isContactFile(file)) {
      setAlertMessage(
        `"${file.name}" cannot be imported: only vCard (.vcf) and CSV (.csv) files can.`,
      );
    } else if (callState !== 'Idle') {
      setAlertMessage('Contacts can be imported once the call has ended.');
    } else {
      onShowTab('contacts');
      offerContactFile(file);
    }
  });

  useEffect(() => {
    const allowDrop = (event: DragEvent) => {
      if (!hasFiles(event)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
    };
    const drop = (event: DragEvent) => {
      if (!hasFiles(event)) return;
      event.preventDefault();
      const file = event.dataTransfer?.files[0];
      if (file) onDrop(file);
    };
    window.addEventListener('dragover', allowDrop);
    window.addEventListener('drop', drop);
    return () => {
      window.removeEventListener('dragover', allowDrop);
      window.removeEventListener('drop', drop);
    };
  }, []);
  return null;
}
