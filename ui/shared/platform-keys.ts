// The one place that knows which modifier the app's own shortcuts use: the
// Command key on macOS, Control everywhere else.

export interface PlatformHint {
  platform?: string;
  userAgent?: string;
}

export function isMacPlatform(hint: PlatformHint): boolean {
  return /Mac|iPhone|iPad/.test(hint.platform ?? '') || /Mac OS X/.test(hint.userAgent ?? '');
}

const mac = typeof navigator !== 'undefined' && isMacPlatform(navigator);

/** The key cap text of the shortcut modifier: "⌘" on macOS, "Ctrl" elsewhere. */
export const primaryModifierLabel = (onMac: boolean = mac): string => (onMac ? '⌘' : 'Ctrl');

/** Whether the shortcut modifier (and not the other one) is held. */
export function hasPrimaryModifier(
  event: { metaKey: boolean; ctrlKey: boolean },
  onMac: boolean = mac,
): boolean {
  return onMac ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
}
