import { useEffect, useState, useSyncExternalStore } from 'react';
import { useDirectory } from '../../bindings/SipContext';
import { DirectorySearch, type DirectorySearchState } from '../../engine/directorySearch';

/** The directory's results for `text`, searched once typing pauses; "off" without a directory. */
export function useDirectorySearch(text: string, limit: number): DirectorySearchState {
  const directory = useDirectory();
  const [search] = useState(() => new DirectorySearch(directory, limit));
  useEffect(() => () => search.dispose(), [search]);
  useEffect(() => search.type(text), [search, text]);
  return useSyncExternalStore(search.store.subscribe, () => search.store.state);
}
