// The light/dark choice. index.html's head applies it before the first paint;
// this module owns the page's copy and writes every change back.
import { logFailure } from '../shared/failure-log';

export type Theme = 'light' | 'dark';

export const THEME_KEY = 'lumenark-theme';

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
    systemPrefersDark: window.matchMedia?.('(prefers-color-scheme: dark)').matches ?? false,
  });
}

export function applyTheme(theme: Theme): void {
  try {
    localStorage.setItem(THEME_KEY, theme);
  } catch (error) {
    logFailure('Storing the theme')(error);
  }
  document.documentElement.setAttribute('data-theme', theme);
}
