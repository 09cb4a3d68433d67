import { describe, expect, it } from 'vitest';
import { hasPrimaryModifier, isMacPlatform, primaryModifierLabel } from '../../ui/shared/platform-keys';

describe('platform keys', () => {
  it.each([
    [{ platform: 'MacIntel' }, true],
    [{ platform: 'Linux x86_64' }, false],
    [{ platform: '', userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit' }, true],
    [{ platform: '', userAgent: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit' }, false],
  ])('%j is macOS: %s', (hint, mac) => {
    expect(isMacPlatform(hint)).toBe(mac);
  });

  it.each([
    [true, { metaKey: true, ctrlKey: false }, true],
    [true, { metaKey: false, ctrlKey: true }, false],
    [false, { metaKey: false, ctrlKey: true }, true],
    [false, { metaKey: true, ctrlKey: false }, false],
    [false, { metaKey: true, ctrlKey: true }, false],
  ])('on macOS %s, %j is the shortcut modifier: %s', (mac, event, expected) => {
    expect(hasPrimaryModifier(event, mac)).toBe(expected);
  });

  it('labels the key caps', () => {
    expect(primaryModifierLabel(true)).toBe('⌘');
    expect(primaryModifierLabel(false)).toBe('Ctrl');
  });
});
