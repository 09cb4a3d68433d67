// Turning a key press in the settings window into the shell's name of a
// global shortcut ("super+alt+k").
import type { GlobalShortcut } from '../shared/types';

/** What the recorder reads off a keydown event. */
export interface KeyPress {
  /** The physical key: "KeyK", "Digit3", "ShiftLeft"… */
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

/** The outcome of one press while recording. */
export type RecordStep =
  | { kind: 'modifier' } // a modifier alone: keep listening
  | { kind: 'cancel' } // Escape without modifiers
  | { kind: 'shortcut'; name: string }
  | { kind: 'refused'; reason: string };

const MODIFIER_CODES = /^(Shift|Control|Alt|Meta|OS|Super|Hyper)(Left|Right)?$/;
const SUPER_CODES = /^(Meta|OS|Super|Hyper)(Left|Right)?$/;

/** Whether the press is the Super key itself (its flag is not always set). */
export function isSuperKey(code: string): boolean {
  return SUPER_CODES.test(code);
}

/**
 * The shortcut a press makes. `superHeld` is whether a Super key is down,
 * as tracked from its own presses (some engines leave metaKey unset for it).
 * The key is taken from the physical key, so Shift or Alt never changes it.
 */
export function recordStep(press: KeyPress, superHeld: boolean): RecordStep {
  if (MODIFIER_CODES.test(press.code)) return { kind: 'modifier' };
  const superDown = press.metaKey || superHeld;
  if (press.code === 'Escape' && !superDown && !press.ctrlKey && !press.altKey && !press.shiftKey) {
    return { kind: 'cancel' };
  }
  const letter = /^Key([A-Z])$/.exec(press.code);
  const digit = /^Digit([0-9])$/.exec(press.code);
  const key = letter ? letter[1].toLowerCase() : digit ? digit[1] : null;
  if (!key) return { kind: 'refused', reason: 'Use a letter or a digit with Super, Ctrl or Alt.' };
  if (!superDown && !press.ctrlKey && !press.altKey) {
    return { kind: 'refused', reason: 'Hold Super, Ctrl or Alt with the key.' };
  }
  const parts = [superDown && 'super', press.ctrlKey && 'ctrl', press.altKey && 'alt', press.shiftKey && 'shift'];
  return { kind: 'shortcut', name: [...parts.filter(Boolean), key].join('+') };
}

/** GNOME's accelerator words as a person reads them: "<Super><Alt>p" is "Super+Alt+P". */
export function gnomeBindingLabel(binding: string): string {
  const words: Record<string, string> = { super: 'Super', control: 'Ctrl', primary: 'Ctrl', ctrl: 'Ctrl', alt: 'Alt', shift: 'Shift' };
  const modifiers = [...binding.matchAll(/<([^>]+)>/g)].map((m) => words[m[1].toLowerCase()] ?? m[1]);
  const key = binding.replace(/<[^>]+>/g, '');
  return [...modifiers, key.length === 1 ? key.toUpperCase() : key].join('+');
}

export type GnomeOffer = 'hidden' | 'offer' | 'set' | 'unavailable';

/**
 * What the settings show of GNOME's own shortcut: nothing outside GNOME or
 * where the portal delivers the key (unless one was set up before, so it can
 * be removed); the set-up button; the one in use; or why it cannot be made.
 */
export function gnomeOffer(current: GlobalShortcut | null): GnomeOffer {
  const desktop = current?.desktop;
  if (!desktop) return 'hidden';
  if (desktop.binding) return 'set';
  if (!desktop.gnome || current.path === 'portal') return 'hidden';
  return desktop.problem ? 'unavailable' : 'offer';
}
