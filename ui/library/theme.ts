// The light/dark choice. index.html's head applies it before the first paint;
// this module owns the page's copy and writes the user's choices back. With no
// choice stored the page follows the desktop's style, live.
import { logFailure } from '../shared/failure-log';
import { onDesktopLookChange, systemPrefersDark } from '../shared/desktop-look';

export type Theme = 'light' | 'dark';

export const THEME_KEY = 'lumenark-theme';

const DARK_QUERY = '(prefers-color-scheme: dark)';

const valid = (value: string | null | undefined): value is Theme => value === 'dark' || value === 'light';

export interface ThemeEnvironment {
  attribute: string | null;
  stored: string | null;
  systemPrefersDark: boolean;
}

export function initialTheme({ attribute, stored, systemPrefersDark }: ThemeEnvironment): Theme {
  if (valid(attribute)) return attribute;
  if (valid(stored)) return stored;
  return systemPrefersDark ? 'dark' : 'light';
}

export const toggledTheme = (theme: string): Theme => (theme === 'light' ? 'dark' : 'light');

function readStored(): string | null {
  try {
    return localStorage.getItem(THEME_KEY);
  } catch {
    return null;
  }
}

export function themeAtStart(): Theme {
  return initialTheme({
    attribute: document.documentElement.getAttribute('data-theme'),
    stored: readStored(),
    systemPrefersDark: systemPrefersDark(),
  });
}

/** Shows the theme; `chosen` (the user picked it) also stores it, so it wins over the desktop's from then on. */
export function applyTheme(theme: Theme, chosen = true): void {
  if (chosen) {
    try {
      localStorage.setItem(THEME_KEY, theme);
    } catch (error) {
      logFailure('Storing the theme')(error);
    }
  } else if (readStored() !== null && !valid(readStored())) {
    // Neither word: no choice at all.
    try {
      localStorage.removeItem(THEME_KEY);
    } catch (error) {
      logFailure('Clearing the theme')(error);
    }
  }
  document.documentElement.setAttribute('data-theme', theme);
}

/**
 * Calls `apply` with the desktop's theme whenever the desktop's style changes
 * while the user has stored no choice; answers a function that stops it.
 */
export function followDesktopTheme(apply: (theme: Theme) => void): () => void {
  const update = () => {
    if (valid(readStored())) return;
    apply(systemPrefersDark() ? 'dark' : 'light');
  };
  const media = window.matchMedia?.(DARK_QUERY);
  media?.addEventListener('change', update);
  const stop = onDesktopLookChange(update);
  return () => {
    media?.removeEventListener('change', update);
    stop();
  };
}
