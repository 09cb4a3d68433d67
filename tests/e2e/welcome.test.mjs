// The welcome screen and the accessibility guidance in the library page, in
// Chromium against the harness.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { eventually, testWithin } from './harness.mjs';
import {
  CLOCK_START, TEST_TIMEOUT_MS, WAIT_MS, answerCalls, answered, callsNamed, countAnswers, pauseClock, recordCalls,
  useHarness,
} from './window-helpers.mjs';

const test = testWithin(TEST_TIMEOUT_MS);

const h = useHarness();
// Longer than any interval a watch could poll on.
const IDLE_MS = 60_000;

async function withLibrary(run, { dismissed = false, clock = false, colorScheme = 'light', answers = null } = {}) {
  const context = await h.env.browser.newContext({ viewport: { width: 1100, height: 960 }, colorScheme });
  try {
    if (dismissed) await context.addInitScript(() => localStorage.setItem('lumenark-welcome-dismissed', '1'));
    await countAnswers(context);
    const page = await context.newPage();
    if (clock) await page.clock.install({ time: CLOCK_START });
    const calls = recordCalls(page);
    if (answers) await answerCalls(page, answers);
    await page.goto(`${h.env.harness.url}/index.html?label=main`);
    await page.locator('.library').waitFor({ timeout: WAIT_MS });
    return await run({ page, calls });
  } finally {
    await context.close();
  }
}

const setTrust = (available) => h.post('/test/trust', { available });
// The library window goes to the back and comes to the front again.
async function refocusLibrary() {
  await h.post('/test/focus', { label: 'main', focused: false });
  await h.post('/test/focus', { label: 'main', focused: true });
}

describe('welcome screen', () => {
  test('a first start resizes the window and shows the card until Get Started, never again', async () => {
    await withLibrary(async ({ page, calls }) => {
      const overlay = page.locator('.welcome-overlay');
      await overlay.waitFor({ timeout: WAIT_MS });
      await eventually(() => (callsNamed(calls, 'window.set_size').length === 1 ? true : undefined), 'the resize');
      assert.deepEqual(callsNamed(calls, 'window.set_size')[0].args, { width: 900, height: 960 });
      await eventually(async () => {
        const main = (await h.state()).windows.main;
        return main.width === 900 && main.height === 960 ? true : undefined;
      }, 'the headless window at 900 × 960');
      assert.equal(await page.locator('.welcome-title').textContent(), 'Welcome to Corvella');
      assert.equal(
        await page.locator('.welcome-shortcut-hint').textContent(),
        'Press Super+Alt+P anywhere to open Spotlight Search and paste a prompt directly into any app.',
      );
      // Clicks on the overlay itself do nothing.
      await page.mouse.click(5, 5);
      assert.equal(await overlay.count(), 1);

      await page.getByRole('button', { name: 'Get Started' }).click();
      await overlay.waitFor({ state: 'detached' });
      assert.equal(await page.evaluate(() => localStorage.getItem('lumenark-welcome-dismissed')), '1');

      const before = calls.length;
      await page.reload();
      await page.locator('.library').waitFor({ timeout: WAIT_MS });
      await eventually(() => (calls.slice(before).some((c) => c.cmd === 'check_accessibility') ? true : undefined), 'the first check');
      assert.equal(await overlay.count(), 0);
      assert.equal(callsNamed(calls.slice(before), 'window.set_size').length, 0);
    });
  });

  test('the permission cards follow the trust when the window is focused again, never on a timer; the permission page and its buttons', async () => {
    try {
      await withLibrary(async ({ page, calls }) => {
        const welcomeCard = page.locator('.welcome-accessibility-card');
        const sidebarCard = page.locator('.library-accessibility-card');
        await page.locator('.welcome-card').waitFor({ timeout: WAIT_MS });
        await eventually(() => (callsNamed(calls, 'check_accessibility').length >= 1 ? true : undefined), 'the first check');
        // Every check sent is answered and read while trusted: under load one
        // still in flight would be answered after the change below.
        await eventually(async () => ((await answered(page, 'check_accessibility')) ===
          callsNamed(calls, 'check_accessibility').length ? true : undefined), 'every check answered');
        assert.equal(await welcomeCard.count(), 0);
        await pauseClock(page);

        await setTrust(false);
        // A hidden or unfocused window costs nothing: no check while time passes.
        const checks = callsNamed(calls, 'check_accessibility').length;
        await page.clock.runFor(IDLE_MS);
        assert.equal(callsNamed(calls, 'check_accessibility').length, checks, 'no check while idle');
        assert.equal(await welcomeCard.count(), 0);
        await refocusLibrary();
        await welcomeCard.waitFor({ timeout: WAIT_MS });
        await sidebarCard.waitFor({ timeout: WAIT_MS });
        // On X11 nothing is granted: the cards say what is missing and what happens instead.
        for (const card of [welcomeCard, sidebarCard]) {
          assert.deepEqual(await card.locator('.accessibility-card-lines > span').allTextContents(),
            ['Automatic paste unavailable', 'Prompts are copied instead']);
        }
        assert.equal(await page.locator('.welcome-tagline').textContent(),
          'Your personal Corvella — organize, search, and paste prompts instantly from anywhere.');

        await welcomeCard.click();
        await page.locator('.library-accessibility-modal-title').waitFor();
        assert.equal(await page.locator('.library-accessibility-modal-title').textContent(), 'Automatic Paste Unavailable');
        assert.match(await page.locator('.library-accessibility-steps').textContent(), /XTEST/);
        await page.getByRole('button', { name: 'Open System Settings' }).click();
        await eventually(() => (callsNamed(calls, 'open_accessibility_settings').length === 1 ? true : undefined), 'the settings command');
        assert.equal(await page.locator('.library-accessibility-modal-title').count(), 1, 'the permission page stays');
        await page.getByRole('button', { name: '← Back' }).click();
        await page.locator('.welcome-title').waitFor();

        await setTrust(true);
        await refocusLibrary();
        await welcomeCard.waitFor({ state: 'detached', timeout: WAIT_MS });
        await sidebarCard.waitFor({ state: 'detached', timeout: WAIT_MS });
      }, { clock: true });
    } finally {
      await setTrust(true);
    }
  });

  test('the sidebar card opens the dialog; each way out closes it', async () => {
    await setTrust(false);
    try {
      await withLibrary(async ({ page, calls }) => {
        const card = page.locator('.library-accessibility-card');
        const dialog = page.locator('.library-accessibility-modal');
        await card.waitFor({ timeout: WAIT_MS });

        await card.click();
        await dialog.getByRole('button', { name: 'Open System Settings' }).click();
        await dialog.waitFor({ state: 'detached' });
        await eventually(() => (callsNamed(calls, 'open_accessibility_settings').length === 1 ? true : undefined), 'the settings command');

        await card.click();
        await dialog.getByRole('button', { name: 'Close' }).click();
        await dialog.waitFor({ state: 'detached' });

        await card.click();
        await page.locator('.library-modal-overlay').click({ position: { x: 5, y: 5 } });
        await dialog.waitFor({ state: 'detached' });
      }, { dismissed: true });
    } finally {
      await setTrust(true);
    }
  });

  test('the theme picker and the launch-at-login switch', async () => {
    let failSet = false;
    await withLibrary(
      async ({ page, calls }) => {
        const picture = page.locator('.welcome-screenshot');
        await picture.waitFor({ timeout: WAIT_MS });
        const theme = () => page.evaluate(() => [document.querySelector('.library').dataset.theme, localStorage.getItem('lumenark-theme')]);
        assert.match(await picture.getAttribute('src'), /panel-dark/);

        await page.locator('.welcome-theme-btn', { hasText: 'Light' }).click();
        assert.deepEqual(await theme(), ['light', 'light']);
        await page.locator('.welcome-theme-btn', { hasText: 'Dark' }).click();
        await page.locator('.library[data-theme="dark"]').waitFor();
        assert.deepEqual(await theme(), ['dark', 'dark']);
        assert.match(await picture.getAttribute('src'), /panel-light/);
        assert.match(await page.locator('.welcome-theme-btn.active').textContent(), /Dark/);

        const toggle = page.getByRole('switch', { name: 'Launch at login' });
        await toggle.click();
        await page.locator('.welcome-toggle.on').waitFor();
        failSet = true;
        await toggle.click();
        await eventually(() => (callsNamed(calls, 'set_autostart').length === 2 ? true : undefined), 'the second set');
        assert.equal(await toggle.getAttribute('aria-checked'), 'true', 'a failed set leaves the switch on');
      },
      {
        answers: {
          set_autostart: (call) => (failSet ? { error: 'cannot write the entry' } : { value: null }),
        },
      },
    );
  });
});
