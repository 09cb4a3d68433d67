// The library page tells the other windows that it stored a change, through
// the local storage they share (the storage event reaches every other page),
// so a panel or popover already open shows the text just saved. A change made
// outside the app (a command on the same library) comes from the shell as the
// "library-changed" event.
import { listen } from './bridge';
import { logFailure } from './failure-log';

export const LIBRARY_CHANGED_EVENT = 'library-changed';

export const PROMPTS_CHANGED_KEY = 'corvella-prompts-changed';

let serial = 0;

export function announcePromptsChanged(): void {
  try {
    localStorage.setItem(PROMPTS_CHANGED_KEY, `${Date.now()}-${++serial}`);
  } catch (error) {
    logFailure('Announcing the change')(error);
  }
}

/** Runs `reload` whenever another page or the shell announces a change; answers a function that stops it. */
export function onPromptsChanged(reload: () => void): () => void {
  const onStorage = (event: StorageEvent) => {
    if (event.key === PROMPTS_CHANGED_KEY) reload();
  };
  window.addEventListener('storage', onStorage);
  const unlisten = listen(LIBRARY_CHANGED_EVENT, () => reload());
  return () => {
    window.removeEventListener('storage', onStorage);
    void unlisten.then((stop) => stop()).catch(logFailure('Stopping to follow the library'));
  };
}
