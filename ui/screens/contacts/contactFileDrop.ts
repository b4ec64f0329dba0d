// Files dropped on the window, passed from the shell (which shows the Contacts tab) to the
// Contacts screen (which opens the import preview).

type Receiver = (file: File) => void;

const receivers = new Set<Receiver>();

/** Whether a dropped file is one the import reads. */
export const isContactFile = (file: File) => /\.(vcf|vcard|csv)$/i.test(file.name);

export function offerContactFile(file: File): void {
  for (const receive of receivers) receive(file);
}

export function receiveContactFiles(receive: Receiver): () => void {
  receivers.add(receive);
  return () => receivers.delete(receive);
}
