import type { Directory } from './directory';
import { findContactByNumber, normalizeNumber } from './numbers';
import type { PhoneStore } from './store';

/**
 * Names the current call's party from the company directory when no contact has its number. The
 * call goes on meanwhile; the name lands in `directoryCaller` once the directory answers, keyed by
 * the number, so an answer that comes after the call moved on names nothing. Returns the stop.
 */
export function nameCallersFromDirectory(
  store: PhoneStore,
  directory: Pick<Directory, 'callerName'>,
): () => void {
  let stopped = false;
  const stop = store.subscribe((state, previous) => {
    const number = state.callerNumber;
    const newCall =
      number !== '' && (number !== previous.callerNumber || previous.callState === 'Idle');
    if (!newCall || state.callState === 'Idle' || state.callState === 'Ended') return;
    if (!normalizeNumber(number) || findContactByNumber(state.contacts, number)) return;
    if (state.directoryCaller?.number === number) return;
    void directory.callerName(number).then((name) => {
      if (stopped || !name || store.state.callerNumber !== number) return;
      store.update({ directoryCaller: { number, name } });
    });
  });
  return () => {
    stopped = true;
    stop();
  };
}
