import { describe, expect, test, vi } from 'vitest';
import { Guidance, WELCOME_KEY, welcomeDismissed, type GuidanceDeps } from '../../ui/library/welcome/guidance';
import { accessibilityInstructions, welcomeShortcutHint } from '../../ui/shared/platform-guidance';
import { resolveTheme } from '../../ui/settings/theme';

function setUp(stored: string | null, answers: (boolean | Error)[] = []) {
  const storage = new Map<string, string>();
  if (stored !== null) storage.set(WELCOME_KEY, stored);
  let focus: ((focused: boolean) => void) | null = null;
  const stop = vi.fn();
  const deps: GuidanceDeps = {
    readKey: (key) => storage.get(key) ?? null,
    writeKey: (key, value) => void storage.set(key, value),
    checkAccessibility: vi.fn(async () => {
      const answer = answers.shift() ?? true;
      if (answer instanceof Error) throw answer;
      return answer;
    }),
    resizeWindow: vi.fn(async () => null),
    onFocusChanged: vi.fn(async (run: (focused: boolean) => void) => {
      focus = run;
      return stop;
    }),
  };
  const guidance = new Guidance(deps);
  return { guidance, deps, storage, stop, focus: (focused: boolean) => focus!(focused) };
}

describe('welcome key', () => {
  test.each([
    [null, false],
    ['', false],
    ['1', true],
    ['yes', true],
  ])('stored %j: dismissed %s', (stored, dismissed) => {
    expect(welcomeDismissed(stored)).toBe(dismissed);
    const { guidance, deps } = setUp(stored);
    guidance.start();
    expect(guidance.s.welcomeVisible).toBe(!dismissed);
    expect(deps.resizeWindow).toHaveBeenCalledTimes(dismissed ? 0 : 1);
    if (!dismissed) expect(deps.resizeWindow).toHaveBeenCalledWith(900, 960);
  });

  test('Get Started stores "1" and hides the screen', () => {
    const { guidance, storage } = setUp(null);
    guidance.dismissWelcome();
    expect(storage.get(WELCOME_KEY)).toBe('1');
    expect(guidance.s.welcomeVisible).toBe(false);
  });
});

describe('accessibility watch', () => {
  test('starts granted, checks at start and on each focus gain, follows each answer and keeps the value on a failure', async () => {
    const { guidance, deps, focus } = setUp('1', [false, new Error('bridge down'), true]);
    expect(guidance.s.accessibilityGranted).toBe(true);
    guidance.start();
    await vi.waitFor(() => expect(guidance.s.accessibilityGranted).toBe(false));
    expect(deps.onFocusChanged).toHaveBeenCalledTimes(1);
    focus(false);
    expect(deps.checkAccessibility).toHaveBeenCalledTimes(1);
    focus(true);
    await vi.waitFor(() => expect(deps.checkAccessibility).toHaveBeenCalledTimes(2));
    expect(guidance.s.accessibilityGranted).toBe(false);
    focus(true);
    await vi.waitFor(() => expect(guidance.s.accessibilityGranted).toBe(true));
    expect(deps.checkAccessibility).toHaveBeenCalledTimes(3);
  });

  test('dispose stops the focus watch, also when it is still being set up', async () => {
    for (const early of [false, true]) {
      const { guidance, stop } = setUp('1');
      guidance.start();
      if (!early) await vi.waitFor(() => expect(guidance.s.accessibilityGranted).toBe(true));
      if (!early) await Promise.resolve();
      guidance.dispose();
      await vi.waitFor(() => expect(stop).toHaveBeenCalledTimes(1));
    }
  });
});

describe('platform texts', () => {
  test.each([
    [true, 'Press ⌘⌥P anywhere to open Spotlight Search and paste a prompt directly into any app.'],
    [false, 'Press Super+Alt+P anywhere to open Spotlight Search and paste a prompt directly into any app.'],
  ])('hint on mac=%s', (onMac, hint) => {
    expect(welcomeShortcutHint(onMac)).toBe(hint);
  });

  test('the hint names the shortcut the user chose', () => {
    expect(welcomeShortcutHint(false, 'Ctrl+Alt+K')).toBe(
      'Press Ctrl+Alt+K anywhere to open Spotlight Search and paste a prompt directly into any app.');
  });

  test('the macOS instructions name the three steps in System Settings; X11 names XTEST', () => {
    const flat = (onMac: boolean) => accessibilityInstructions(onMac).steps.map((runs) => runs.map((r) => r.text).join(''));
    expect(flat(true)).toEqual([
      'Open System Settings → Privacy & Security → Accessibility',
      'Find Corvella in the list',
      'Toggle it on',
    ]);
    expect(flat(false).join(' ')).toContain('XTEST');
    expect(flat(false).join(' ').includes('System Settings')).toBe(false);
  });
});

describe('settings theme', () => {
  test.each([
    ['dark', false, 'dark'],
    ['light', true, 'light'],
    [null, true, 'dark'],
    [null, false, 'light'],
    ['', true, 'dark'],
    ['sepia', false, 'light'],
  ] as const)('stored %j, system dark %s: %s', (stored, systemDark, theme) => {
    expect(resolveTheme(stored, systemDark)).toBe(theme);
  });
});
