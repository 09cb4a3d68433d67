import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import { currentWindow } from '../shared/bridge';
import { dragRegion } from '../shared/drag-region';
import type { LibraryModel } from './model';

export const LibraryContext = createContext<LibraryModel | null>(null);

/** The page's model: its concerns' routines, and their stores for `useStore`. */
export function useLibrary(): LibraryModel {
  const library = useContext(LibraryContext);
  if (!library) throw new Error('useLibrary outside the library page');
  return library;
}

/** Props of a window-drag region. */
export const drag = dragRegion(currentWindow);
