// The settings window follows the theme the library window stored, read once
// at load; it never writes it.
export type Theme = 'light' | 'dark';

export const THEME_KEY = 'lumenark-theme';

export function resolveTheme(stored: string | null, systemPrefersDark: boolean): Theme {
  if (stored === 'dark' || stored === 'light') return stored;
  return systemPrefersDark ? 'dark' : 'light';
}

export function themeAtLoad(): Theme {
  let stored: string | null = null;
  try {
    stored = localStorage.getItem(THEME_KEY);
  } catch {
    // Storage refused: the system appearance decides.
  }
  return resolveTheme(stored, window.matchMedia?.('(prefers-color-scheme: dark)').matches ?? false);
}
