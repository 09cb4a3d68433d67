// Every window shows the theme the library window chose. The choice lives in
// local storage, which all windows share: a change there (the storage event)
// or of the desktop's style, while no choice is stored, recolours a window
// that is already open.
import { useLayoutEffect, useState } from 'preact/hooks';
import { onDesktopLookChange, systemPrefersDark } from './desktop-look';

export type Theme = 'light' | 'dark';

/** The library window's key; kept from the product's earlier name so stored choices stay. */
export const THEME_KEY = 'lumenark-theme';

const DARK_QUERY = '(prefers-color-scheme: dark)';

export function resolveTheme(stored: string | null, systemPrefersDark: boolean): Theme {
  if (stored === 'dark' || stored === 'light') return stored;
  return systemPrefersDark ? 'dark' : 'light';
}

function readStored(): string | null {
  try {
    return localStorage.getItem(THEME_KEY);
  } catch {
    return null;
  }
}

export function currentTheme(): Theme {
  return resolveTheme(readStored(), systemPrefersDark());
}

/** Calls `apply` with the theme now and after every change; answers a function that stops it. */
export function followTheme(apply: (theme: Theme) => void): () => void {
  const update = () => apply(currentTheme());
  const onStorage = (event: StorageEvent) => {
    // A null key: the whole storage was cleared.
    if (event.key === THEME_KEY || event.key === null) update();
  };
  const media = window.matchMedia?.(DARK_QUERY);
  window.addEventListener('storage', onStorage);
  media?.addEventListener('change', update);
  const stopDesktop = onDesktopLookChange(update);
  update();
  return () => {
    window.removeEventListener('storage', onStorage);
    media?.removeEventListener('change', update);
    stopDesktop();
  };
}

/** The followed theme as component state, also set on the document's root element. */
export function useFollowedTheme(): Theme {
  const [theme, setTheme] = useState<Theme>(currentTheme);
  useLayoutEffect(
    () =>
      followTheme((next) => {
        document.documentElement.setAttribute('data-theme', next);
        setTheme(next);
      }),
    [],
  );
  return theme;
}
