// The one way pages keep state: small stores, one per concern, that routines
// read and change directly and components follow with `useStore`. Routines are
// async; they read `get()` when an answer arrives, so they see the state as it
// is then, not as it was when they started.
import { useEffect, useMemo, useState } from 'preact/hooks';

export interface Store<S extends object> {
  get(): S;
  /** Replaces the given fields and tells every follower, once. */
  set(patch: Partial<S>): void;
  subscribe(listener: () => void): () => void;
}

export function createStore<S extends object>(initial: S): Store<S> {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => state,
    set(patch) {
      state = { ...state, ...patch };
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

/** The store's state, re-rendering the component on every change. */
export function useStore<S extends object>(store: Store<S>): S {
  const [state, setState] = useState(store.get());
  useEffect(() => {
    setState(store.get());
    return store.subscribe(() => setState(store.get()));
  }, [store]);
  return state;
}

/** A store owned by one component, made on its first render. */
export function useLocalStore<S extends object>(initial: () => S): [S, Store<S>] {
  const store = useMemo(() => createStore(initial()), []);
  return [useStore(store), store];
}
