import { describe, expect, it } from 'vitest';
import { gnomeBindingLabel, gnomeOffer, recordStep, type KeyPress } from '../../ui/settings/shortcut-keys';
import type { DesktopShortcut, GlobalShortcut } from '../../ui/shared/types';

const press = (code: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  code,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

describe('recording a global shortcut', () => {
  it.each([
    ['Ctrl+Alt+K', press('KeyK', { ctrlKey: true, altKey: true }), false, 'ctrl+alt+k'],
    ['Super (meta flag)+Alt+P', press('KeyP', { metaKey: true, altKey: true }), false, 'super+alt+p'],
    ['Super (held, flag unset)+P', press('KeyP'), true, 'super+p'],
    // Shift changes the character, never the key recorded.
    ['Ctrl+Shift+3', press('Digit3', { ctrlKey: true, shiftKey: true }), false, 'ctrl+shift+3'],
    ['every modifier', press('KeyZ', { metaKey: true, ctrlKey: true, altKey: true, shiftKey: true }), false,
      'super+ctrl+alt+shift+z'],
  ])('%s is recorded', (_, event, superHeld, name) => {
    expect(recordStep(event, superHeld)).toEqual({ kind: 'shortcut', name });
  });

  it.each([
    ['a modifier alone', press('ControlLeft', { ctrlKey: true }), { kind: 'modifier' }],
    ['the Super key itself', press('MetaLeft', { metaKey: true }), { kind: 'modifier' }],
    ['Escape', press('Escape'), { kind: 'cancel' }],
  ])('%s', (_, event, step) => {
    expect(recordStep(event, false)).toEqual(step);
  });

  it.each([
    ['a plain letter', press('KeyK'), /Hold Super, Ctrl or Alt/],
    ['Shift and a letter', press('KeyK', { shiftKey: true }), /Hold Super, Ctrl or Alt/],
    ['a function key', press('F5', { ctrlKey: true }), /letter or a digit/],
    ['Ctrl+Escape', press('Escape', { ctrlKey: true }), /letter or a digit/],
  ])('%s is refused with a reason', (_, event, reason) => {
    const step = recordStep(event, false);
    expect(step.kind).toBe('refused');
    expect(step.kind === 'refused' && step.reason).toMatch(reason);
  });
});

describe("GNOME's own shortcut", () => {
  it.each([
    ['<Super><Alt>p', 'Super+Alt+P'],
    ['<Control><Shift>k', 'Ctrl+Shift+K'],
    ['<Primary><Alt>3', 'Ctrl+Alt+3'],
  ])('reads %s as %s', (binding, label) => {
    expect(gnomeBindingLabel(binding)).toBe(label);
  });

  const desktop = (over: Partial<DesktopShortcut>): DesktopShortcut => ({
    gnome: true, binding: null, place: null, command: null, problem: null, ...over,
  });
  const shortcut = (path: 'x11' | 'portal' | 'none', d: DesktopShortcut): GlobalShortcut => ({
    shortcut: 'super+alt+p', label: 'Super+Alt+P', problem: null, path, desktop: d,
  });
  it.each([
    ['GNOME on Wayland without the portal', shortcut('none', desktop({})), 'offer'],
    ['GNOME on X11', shortcut('x11', desktop({})), 'offer'],
    ['GNOME where the portal delivers the key', shortcut('portal', desktop({})), 'hidden'],
    ['another desktop', shortcut('x11', desktop({ gnome: false, problem: 'no schema' })), 'hidden'],
    ['GNOME without its settings schemas', shortcut('none', desktop({ problem: 'no schema' })), 'unavailable'],
    ['one set up before, portal now', shortcut('portal', desktop({ binding: '<Super><Alt>p' })), 'set'],
    ['one set up', shortcut('none', desktop({ binding: '<Super><Alt>p' })), 'set'],
    ['no answer yet', null, 'hidden'],
  ])('%s', (_name, current, offer) => {
    expect(gnomeOffer(current)).toBe(offer);
  });
});
