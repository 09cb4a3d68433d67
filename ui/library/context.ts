import { createContext } from 'preact';
import { useContext, useEffect, useState } from 'preact/hooks';
import { currentWindow } from '../shared/bridge';
import { dragRegion } from '../shared/drag-region';
import type { LibraryModel, LibraryState } from './model';

export interface Library {
  m: LibraryModel;
  s: LibraryState;
}

export const LibraryContext = createContext<Library | null>(null);

export function useLibrary(): Library {
  const library = useContext(LibraryContext);
  if (!library) throw new Error('useLibrary outside the library page');
  return library;
}

/** Re-renders on every change of the model's state. */
export function useModelState(model: LibraryModel): LibraryState {
  const [state, setState] = useState(model.s);
  useEffect(() => {
    setState(model.s);
    return model.subscribe(() => setState(model.s));
  }, [model]);
  return state;
}

/** Props of a window-drag region. */
export const drag = dragRegion(currentWindow);
