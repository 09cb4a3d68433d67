// What the welcome hint and the accessibility instructions say, by platform:
// the shortcut is pressed differently on Linux, and on X11 nothing is granted
// in a settings pane; what can be missing is the XTEST extension.

/** A run of instruction text; `strong` runs are drawn in bold. */
export interface Run {
  text: string;
  strong?: boolean;
}

export interface AccessibilityInstructions {
  /** The warning cards' two lines. */
  cardTitle: string;
  cardSub: string;
  title: string;
  description: string;
  steps: [Run[], Run[], Run[]];
  note: string;
}

const onMacNow =
  typeof navigator !== 'undefined' && (/Mac/.test(navigator.platform) || /Mac OS X/.test(navigator.userAgent));

/** `label`: the shortcut the user chose ("Ctrl+Alt+K"), when the shell has told it. */
export function welcomeShortcutHint(onMac: boolean = onMacNow, label: string | null = null): string {
  const keys = label ?? (onMac ? '⌘⌥P' : 'Super+Alt+P');
  return `Press ${keys} anywhere to open Spotlight Search and paste a prompt directly into any app.`;
}

const b = (text: string): Run => ({ text, strong: true });
const t = (text: string): Run => ({ text });

const MAC_INSTRUCTIONS: AccessibilityInstructions = {
  cardTitle: 'Permission Required',
  cardSub: 'Fix to enable Spotlight Search',
  title: 'Accessibility Permission Required',
  description: 'Corvella needs Accessibility permission to enable Spotlight Search.',
  steps: [
    [t('Open '), b('System Settings'), t(' → '), b('Privacy & Security'), t(' → '), b('Accessibility')],
    [t('Find '), b('Corvella'), t(' in the list')],
    [t('Toggle it '), b('on')],
  ],
  note: 'The warning will disappear automatically once permission is granted.',
};

// There is no permission to grant on X11: say what is missing and what happens instead.
const X11_INSTRUCTIONS: AccessibilityInstructions = {
  cardTitle: 'Automatic paste unavailable',
  cardSub: 'Prompts are copied instead',
  title: 'Automatic Paste Unavailable',
  description:
    'This X server does not offer the XTEST extension, so Corvella cannot paste into other apps. Prompts are copied to the clipboard instead: paste them yourself with Ctrl+V.',
  steps: [
    [t('Log in to an '), b('X11'), t(' session (a Wayland session has no XTEST)')],
    [t('Check that '), b('xdpyinfo'), t(' lists '), b('XTEST'), t(' among the extensions')],
    [t('If it is missing, enable '), b('XTEST'), t(' in the X server’s configuration and log in again')],
  ],
  note: 'The warning will disappear automatically once XTEST is available.',
};

export function accessibilityInstructions(onMac: boolean = onMacNow): AccessibilityInstructions {
  return onMac ? MAC_INSTRUCTIONS : X11_INSTRUCTIONS;
}
