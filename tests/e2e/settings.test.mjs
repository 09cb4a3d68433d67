// The settings window's page in Chromium against the harness: the
// launch-at-login switch, its failures, the clipboard's restore, the theme
// and the window buttons.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe } from 'node:test';
import { eventually, testWithin } from './harness.mjs';
import { TEST_TIMEOUT_MS, WAIT_MS, answerCalls, callsNamed, recordCalls, useHarness } from './window-helpers.mjs';

const test = testWithin(TEST_TIMEOUT_MS);

const h = useHarness();

async function withSettings(run, { colorScheme = 'light', storedTheme = null, answers = null } = {}) {
  const context = await h.env.browser.newContext({ viewport: { width: 480, height: 480 }, colorScheme });
  try {
    if (storedTheme !== null) {
      await context.addInitScript((value) => localStorage.setItem('lumenark-theme', value), storedTheme);
    }
    const page = await context.newPage();
    const calls = recordCalls(page);
    const errors = [];
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(message.text());
    });
    if (answers) await answerCalls(page, answers);
    await page.goto(`${h.env.harness.url}/settings.html`);
    await page.locator('.settings').waitFor({ timeout: WAIT_MS });
    return await run({ page, calls, errors, box: page.locator('.settings-autostart .settings-toggle input') });
  } finally {
    await context.close();
  }
}

const slider = (page) => page.locator('.settings-autostart .settings-toggle-slider');

describe('settings window', () => {
  test('the switch waits for the first answer, then turns launch at login on and off', async () => {
    let release;
    const answered = new Promise((resolve) => (release = resolve));
    await withSettings(
      async ({ page, box, calls }) => {
        await eventually(() => (callsNamed(calls, 'get_autostart').length === 1 ? true : undefined), 'get_autostart');
        assert.equal(await box.isDisabled(), true, 'busy until the first answer');
        release();
        await page.waitForFunction(() => !document.querySelector('.settings-autostart .settings-toggle input').disabled, null, { timeout: WAIT_MS });
        assert.equal(await box.isChecked(), false);

        await slider(page).click();
        await page.waitForFunction(() => document.querySelector('.settings-autostart .settings-toggle input').checked, null, { timeout: WAIT_MS });
        assert.equal(await h.invoke('get_autostart'), true);
        await slider(page).click();
        await page.waitForFunction(() => !document.querySelector('.settings-autostart .settings-toggle input').checked, null, { timeout: WAIT_MS });
        assert.equal(await h.invoke('get_autostart'), false);
        assert.deepEqual(callsNamed(calls, 'set_autostart').map((c) => c.args), [{ enabled: true }, { enabled: false }]);
      },
      {
        answers: {
          get_autostart: async () => {
            await answered;
            return { value: false };
          },
        },
      },
    );
  });

  test('failures are logged and leave the switch where it was', async () => {
    await withSettings(
      async ({ page, box, calls, errors }) => {
        await page.waitForFunction(() => !document.querySelector('.settings-autostart .settings-toggle input').disabled, null, { timeout: WAIT_MS });
        assert.equal(await box.isChecked(), false, 'a failed first read shows off');
        await slider(page).click();
        await eventually(() => (errors.some((e) => e.startsWith('Setting launch at login failed:')) ? true : undefined), 'the set failure');
        assert.equal(callsNamed(calls, 'set_autostart').length, 1);
        assert.equal(await box.isChecked(), false);
        assert.ok(errors.some((e) => e.startsWith('Reading launch at login failed:')), errors.join('\n'));
      },
      { answers: { get_autostart: { error: 'no answer' }, set_autostart: { error: 'cannot write the entry' } } },
    );
  });

  test('the theme comes from storage, else from the system appearance', async () => {
    const cases = [
      { storedTheme: 'dark', colorScheme: 'light', theme: 'dark', background: 'rgb(26, 26, 28)' },
      { storedTheme: 'light', colorScheme: 'dark', theme: 'light', background: 'rgb(250, 250, 250)' },
      { storedTheme: null, colorScheme: 'dark', theme: 'dark', background: 'rgb(26, 26, 28)' },
      { storedTheme: 'sepia', colorScheme: 'light', theme: 'light', background: 'rgb(250, 250, 250)' },
    ];
    for (const { theme, background, ...options } of cases) {
      await withSettings(async ({ page }) => {
        const seen = await page.evaluate(() => ({
          root: document.querySelector('.settings').dataset.theme,
          document: document.documentElement.dataset.theme,
          background: getComputedStyle(document.querySelector('.settings')).backgroundColor,
          stored: localStorage.getItem('lumenark-theme'),
        }));
        assert.deepEqual(seen, { root: theme, document: theme, background, stored: options.storedTheme }, JSON.stringify(options));
      }, options);
    }
  });

  test('every window follows the library’s theme as it changes, and the system’s while nothing is stored', async () => {
    const context = await h.env.browser.newContext({ viewport: { width: 900, height: 700 }, colorScheme: 'dark' });
    try {
      const open = async (path, root) => {
        const page = await context.newPage();
        await page.goto(`${h.env.harness.url}${path}`);
        await page.locator(root).waitFor({ timeout: WAIT_MS });
        return { page, root };
      };
      const settings = await open('/settings.html', '.settings');
      const panel = await open('/spotlight.html', '.spotlight');
      const popover = await open('/index.html?label=popover', '.tray');
      const windows = [settings, panel, popover];
      const themes = () => Promise.all(windows.map(({ page, root }) => page.evaluate((r) => document.querySelector(r).dataset.theme, root)));
      const expectThemes = (theme, why) =>
        eventually(async () => ((await themes()).every((t) => t === theme) ? true : undefined), `${theme} everywhere (${why})`);

      await expectThemes('dark', 'the system is dark and nothing is stored');
      for (const { page } of windows) await page.emulateMedia({ colorScheme: 'light' });
      await expectThemes('light', 'the system turned light');

      // The library window stores a choice; the open windows take it at once.
      const library = await context.newPage();
      await library.emulateMedia({ colorScheme: 'light' });
      await library.addInitScript(() => localStorage.setItem('lumenark-welcome-dismissed', '1'));
      await library.goto(`${h.env.harness.url}/index.html?label=main`);
      await library.locator('.library').waitFor({ timeout: WAIT_MS });
      await library.getByRole('button', { name: 'Switch to dark mode' }).click();
      await expectThemes('dark', 'the library chose dark');
      assert.equal(await settings.page.evaluate(() => getComputedStyle(document.querySelector('.settings')).backgroundColor), 'rgb(26, 26, 28)');
      await library.getByRole('button', { name: 'Switch to light mode' }).click();
      await expectThemes('light', 'the library chose light');
      assert.equal(await panel.page.evaluate(() => getComputedStyle(document.querySelector('.spotlight')).backgroundColor), 'rgb(255, 255, 255)');
    } finally {
      await context.close();
    }
  });

  test('close hides, minimise minimises, no maximise (the window keeps its size); texts as shown', async () => {
    await withSettings(async ({ page, calls }) => {
      assert.equal(await page.title(), 'Settings - Corvella');
      assert.match(await page.locator('.settings-version').textContent(), /^Corvella \d+\.\d+\.\d+$/);
      assert.equal(await page.locator('.settings-section-title').first().textContent(), 'General');
      assert.equal(await page.locator('.settings-row-subtitle').first().textContent(), 'Open Corvella when you log in');
      assert.equal(await page.getByRole('button', { name: 'Maximize' }).count(), 0);
      await page.getByRole('button', { name: 'Minimize' }).click();
      await page.getByRole('button', { name: 'Close' }).click();
      await eventually(() => (callsNamed(calls, 'window.hide').length === 1 ? true : undefined), 'the hide call');
      assert.equal(callsNamed(calls, 'window.minimize').length, 1);
      assert.equal(callsNamed(calls, 'window.toggle_maximize').length, 0);
    });
  });
  test('"Restore the clipboard after pasting" is on by default and turns off and on through the shell', async () => {
    await withSettings(async ({ page, calls }) => {
      const row = page.locator('.settings-clipboard-restore');
      const box = row.locator('.settings-toggle input');
      await row.waitFor({ timeout: WAIT_MS });
      assert.equal(await row.locator('.settings-row-title').textContent(), 'Restore the clipboard after pasting');
      const settled = (checked) =>
        page.waitForFunction((want) => {
          const input = document.querySelector('.settings-clipboard-restore input');
          return input && !input.disabled && input.checked === want;
        }, checked, { timeout: WAIT_MS });
      await settled(true);
      await row.locator('.settings-toggle-slider').click();
      await settled(false);
      assert.equal(await h.invoke('get_clipboard_restore'), false);
      await row.locator('.settings-toggle-slider').click();
      await settled(true);
      assert.equal(await h.invoke('get_clipboard_restore'), true);
      assert.deepEqual(callsNamed(calls, 'set_clipboard_restore').map((c) => c.args), [{ enabled: false }, { enabled: true }]);
      assert.equal(await box.isChecked(), true);
    });
  });

  test('a refused change of the clipboard setting shows why and leaves the switch', async () => {
    await withSettings(
      async ({ page }) => {
        const row = page.locator('.settings-clipboard-restore');
        await page.waitForFunction(() => !document.querySelector('.settings-clipboard-restore input')?.disabled, null, { timeout: WAIT_MS });
        await row.locator('.settings-toggle-slider').click();
        await page.waitForFunction(
          () => document.querySelector('.settings-clipboard-restore .settings-row-subtitle')?.textContent.includes('cannot write'),
          null, { timeout: WAIT_MS });
        assert.equal(await row.locator('.settings-toggle input').isChecked(), true);
      },
      { answers: { set_clipboard_restore: { error: 'cannot write clipboard.json' } } },
    );
  });

  test('the paste keys list adds, replaces and removes applications and shows a refusal', async () => {
    await withSettings(async ({ page }) => {
      const rows = page.locator('.settings-paste-row');
      const field = page.locator('.settings-paste-class');
      const add = page.locator('.settings-paste-add-btn');
      await page.locator('.settings-paste').waitFor({ timeout: WAIT_MS });
      assert.equal(await page.locator('.settings-paste .settings-section-title').textContent(), 'Paste keys');
      assert.equal(await rows.count(), 0);
      assert.equal(await add.isDisabled(), true, 'nothing to add without a class');

      await field.fill('XTerm');
      await page.locator('.settings-paste-keys').selectOption('shift+insert');
      await add.click();
      await rows.first().waitFor({ timeout: WAIT_MS });
      assert.equal(await rows.first().locator('.settings-row-title').textContent(), 'XTerm');
      assert.equal(await rows.first().locator('.settings-row-subtitle').textContent(), 'Shift+Insert');
      assert.equal(await field.inputValue(), '', 'the field empties after an add');
      assert.deepEqual(await h.invoke('get_paste_keys'), [{ window_class: 'XTerm', paste_keys: 'shift+insert' }]);

      // The same class in another case replaces the entry.
      await field.fill('xterm');
      await page.locator('.settings-paste-keys').selectOption('ctrl+shift+v');
      await add.click();
      await page.waitForFunction(
        () => document.querySelector('.settings-paste-row .settings-row-subtitle')?.textContent === 'Ctrl+Shift+V',
        null, { timeout: WAIT_MS });
      assert.equal(await rows.count(), 1);

      await field.fill('two words');
      await add.click();
      await page.locator('.settings-paste-problem').waitFor({ timeout: WAIT_MS });
      assert.match(await page.locator('.settings-paste-problem').textContent(), /no spaces/);
      assert.equal(await rows.count(), 1);

      await page.locator('.settings-paste-remove').click();
      await page.waitForFunction(() => document.querySelectorAll('.settings-paste-row').length === 0, null, { timeout: WAIT_MS });
      assert.deepEqual(await h.invoke('get_paste_keys'), []);
    });
  });
  test('the shortcut row tells which way the shortcut arrives, and what to bind where none does', async () => {
    const base = { shortcut: 'super+alt+p', label: 'Super+Alt+P', problem: null, trigger: null, pathProblem: null };
    const cases = [
      { current: { ...base, path: 'x11' }, note: null },
      { current: { ...base, path: 'portal', trigger: 'Meta+Alt+P' }, note: /desktop's global shortcuts \(Meta\+Alt\+P\); change the key in the desktop's keyboard settings/ },
      {
        current: { ...base, path: 'none', pathProblem: 'no desktop portal offers org.freedesktop.portal.GlobalShortcuts' },
        note: /no global shortcut \(no desktop portal offers org\.freedesktop\.portal\.GlobalShortcuts\)\. In the desktop's keyboard settings, add a custom shortcut that runs corvella --toggle-panel\./,
      },
      // A grab refused on XWayland does not matter while the portal holds the shortcut.
      { current: { ...base, path: 'portal', problem: 'Super+Alt+P is held by another application' }, note: /desktop's global shortcuts;/ },
    ];
    for (const { current, note } of cases) {
      await withSettings(
        async ({ page }) => {
          await page.waitForFunction(() => document.querySelector('.settings-shortcut-key')?.textContent === 'Super+Alt+P',
            null, { timeout: WAIT_MS });
          const path = page.locator('.settings-shortcut-path');
          if (note === null) {
            assert.equal(await path.count(), 0, current.path);
          } else {
            assert.match((await path.textContent()).replace(/\s+/g, ' '), note);
            assert.equal(await page.locator('.settings-shortcut-problem').count(), 0, current.path);
          }
        },
        { answers: { get_shortcut: { value: current } } },
      );
    }
  });

  test('the shortcut row records another global shortcut and shows a refusal', async () => {
    await withSettings(async ({ page, calls }) => {
      const key = page.locator('.settings-shortcut-key');
      await page.waitForFunction(() => document.querySelector('.settings-shortcut-key')?.textContent === 'Super+Alt+P',
        null, { timeout: WAIT_MS });
      try {
        await key.click();
        assert.equal(await key.textContent(), 'Press the new shortcut…');
        // A letter alone would take a key from typing: refused, still recording.
        await page.keyboard.press('KeyJ');
        await page.locator('.settings-shortcut-problem').waitFor({ timeout: WAIT_MS });
        assert.match(await page.locator('.settings-shortcut-problem').textContent(), /Hold Super, Ctrl or Alt/);
        await page.keyboard.press('Control+Alt+KeyK');
        await page.waitForFunction(() => document.querySelector('.settings-shortcut-key')?.textContent === 'Ctrl+Alt+K',
          null, { timeout: WAIT_MS });
        assert.equal(await page.locator('.settings-shortcut-problem').count(), 0);
        assert.deepEqual(callsNamed(calls, 'set_shortcut').map((c) => c.args), [{ shortcut: 'ctrl+alt+k' }]);
        assert.equal((await h.invoke('get_shortcut')).shortcut, 'ctrl+alt+k');
        // Escape leaves the shortcut as it is.
        await key.click();
        await page.keyboard.press('Escape');
        await page.waitForFunction(() => document.querySelector('.settings-shortcut-key')?.textContent === 'Ctrl+Alt+K',
          null, { timeout: WAIT_MS });
        assert.equal(callsNamed(calls, 'set_shortcut').length, 1);
      } finally {
        await h.invoke('set_shortcut', { shortcut: 'super+alt+p' });
      }
    });
  });

  test('the footer names the version the build gives the program', () =>
    withSettings(async ({ page }) => {
      const cmake = readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8');
      const version = /project\(Corvella VERSION (\S+)/.exec(cmake)?.[1];
      assert.ok(version, 'no project version in CMakeLists.txt');
      assert.equal(await page.locator('.settings-version').textContent(), `Corvella ${version}`);
    }));
});
