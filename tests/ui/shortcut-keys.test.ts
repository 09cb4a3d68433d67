import { describe, expect, it } from 'vitest';
import { recordStep, type KeyPress } from '../../ui/settings/shortcut-keys';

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
