// How the desktop wants applications to look, as the app hands it to every
// page before the page's own script runs (window.__corvellaDesktop) and again
// whenever it changes (the window's "corvella-desktop-look" event): the window
// buttons' order and side, the interface font and its size, the light or dark
// style and the accent colour. A page without it (the test harness, a browser)
// keeps its defaults and the browser's colour scheme.

export interface DesktopLook {
  /** GTK's gtk-decoration-layout, e.g. "appmenu:close" or ":minimize,maximize,close". */
  decorationLayout: string;
  fontFamily: string;
  /** The interface font's size in CSS pixels, the desktop's text scaling included. */
  fontPixels: number;
  colorScheme: 'light' | 'dark';
  /** "#rrggbb" where the desktop offers an accent colour. */
  accent: string | null;
  /** A compositor blends transparent corners and shadows; without one the app cuts the windows to their outline. */
  composited: boolean;
}

declare global {
  interface Window {
    __corvellaDesktop?: DesktopLook;
  }
}

export const DESKTOP_LOOK_EVENT = 'corvella-desktop-look';

export type WindowControl = 'minimize' | 'maximize' | 'close';

export interface ControlLayout {
  start: WindowControl[];
  end: WindowControl[];
}

/** GTK's own default: the close button alone, at the right. */
export const DEFAULT_LAYOUT = 'menu:close';

const CONTROLS: readonly string[] = ['minimize', 'maximize', 'close'];

/**
 * The window buttons on each side, in order. Names GTK knows that draw no
 * button here (menu, appmenu, icon, spacer) are left out; each button appears
 * once, where it is first named; a layout without a colon puts all on the left.
 */
export function parseDecorationLayout(layout: string): ControlLayout {
  const [left = '', right = ''] = layout.split(':', 2);
  const seen = new Set<string>();
  const side = (text: string) =>
    text
      .split(',')
      .map((name) => name.trim())
      .filter((name) => CONTROLS.includes(name) && !seen.has(name) && seen.add(name)) as WindowControl[];
  const start = side(left);
  return { start, end: side(right) };
}

export function desktopLook(): DesktopLook | null {
  const look = window.__corvellaDesktop;
  return look && typeof look === 'object' ? look : null;
}

/** The desktop's style: true for dark, false for light, null when only the browser can tell. */
export function desktopPrefersDark(): boolean | null {
  const scheme = desktopLook()?.colorScheme;
  return scheme === 'dark' ? true : scheme === 'light' ? false : null;
}

/** The dark style as the desktop, or failing it the browser, prefers it. */
export function systemPrefersDark(): boolean {
  return desktopPrefersDark() ?? window.matchMedia?.('(prefers-color-scheme: dark)').matches ?? false;
}

/** Calls `changed` after every change of the desktop's look; answers a function that stops it. */
export function onDesktopLookChange(changed: () => void): () => void {
  window.addEventListener(DESKTOP_LOOK_EVENT, changed);
  return () => window.removeEventListener(DESKTOP_LOOK_EVENT, changed);
}

/**
 * The font and accent as custom properties on the root element, which the
 * pages' styles use (--desktop-font, --desktop-accent), now and after every
 * change. The font's size reaches the pages as the view's text zoom: their
 * styles are drawn for 13 px text, and every size scales with it.
 */
export function followDesktopFont(root: HTMLElement = document.documentElement): () => void {
  const apply = () => {
    const look = desktopLook();
    const set = (name: string, value: string | null) =>
      value === null ? root.style.removeProperty(name) : root.style.setProperty(name, value);
    const family = look?.fontFamily?.trim();
    set('--desktop-font', family ? `${JSON.stringify(family)}, system-ui, sans-serif` : null);
    set('--desktop-accent', look?.accent && /^#[0-9a-f]{6}$/i.test(look.accent) ? look.accent : null);
    if (typeof look?.composited === 'boolean') root.dataset.composited = String(look.composited);
  };
  apply();
  return onDesktopLookChange(apply);
}
