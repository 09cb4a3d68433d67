// The settings window follows the theme the library window stored; it never writes it.
export { THEME_KEY, resolveTheme, type Theme } from '../shared/theme-follow';
