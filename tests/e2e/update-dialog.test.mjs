// The update dialog in the library page, with the updater's answers played by
// the test: the bridge's updater calls are answered here, and the download's
// progress events are sent through the harness.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { WAIT_MS, eventually, openPage, testWithin, useHarnessAndBrowser } from './harness.mjs';
import { answered as answersRead, countAnswers } from './window-helpers.mjs';

const TEST_TIMEOUT_MS = 90_000;
const test = testWithin(TEST_TIMEOUT_MS);
const MIB = 1024 * 1024;

const env = useHarnessAndBrowser();

/** A call the test answers later: `answer(value)` or `fail(text)`. */
function pending() {
  let settle;
  const settled = new Promise((resolve) => (settle = resolve));
  return { settled, answer: (value) => settle({ ok: true, value }), fail: (error) => settle({ ok: false, error }) };
}

/**
 * Opens the library page with `updater` answering the updater and process calls:
 * a function from the command name to a value or a `pending()` call.
 */
async function withUpdater(updater, run) {
  const context = await env.browser.newContext({ viewport: { width: 1100, height: 720 } });
  await context.addInitScript(() => localStorage.setItem('lumenark-welcome-dismissed', '1'));
  await countAnswers(context);
  await context.route(/\/invoke\?/, async (route) => {
    const call = JSON.parse(route.request().postData() ?? '{}');
    if (!call.cmd.startsWith('updater.') && call.cmd !== 'process.restart') return route.continue();
    const outcome = updater(call.cmd);
    const reply = outcome?.settled ? await outcome.settled : { ok: true, value: outcome ?? null };
    await route.fulfill({ contentType: 'application/json', body: JSON.stringify({ id: call.id, ...reply }) });
    answered.push(call.cmd);
  });
  const consoleLines = [];
  const answered = [];
  // Attached before the page loads, so the check's console line is never missed.
  context.on('page', (page) => page.on('console', (message) => consoleLines.push(message.text())));
  try {
    const { page, calls } = await openPage(context, `${env.harness.url}/index.html?label=main`);
    await page.locator('.library').waitFor({ timeout: WAIT_MS });
    await page.evaluate(() => window.__corvella.eventsReady());
    return await run({ page, calls, consoleLines, answered });
  } finally {
    await context.close();
  }
}

const dialog = (page) => page.locator('.library-upgrade-modal');
const text = (page, selector) => page.locator(selector).textContent({ timeout: WAIT_MS });
const progress = (event, data = {}) => env.harness.emit('update-progress', { event, data });
const waitForCall = (calls, cmd, count = 1) =>
  eventually(() => (calls.filter((c) => c.cmd === cmd).length >= count ? true : undefined), `${cmd} x${count}`, WAIT_MS);

describe('update dialog', () => {
  test('no newer release and a failed check show nothing', async () => {
    const failing = () => {
      const call = pending();
      call.fail('the update server answered with status 500');
      return call;
    };
    for (const { answer, logs } of [{ answer: () => null, logs: false }, { answer: failing, logs: true }]) {
      await withUpdater(answer, async ({ page, calls, consoleLines, answered }) => {
        // The page has read the answer (sent is not enough on a loaded machine), then a frame renders.
        await eventually(async () => ((await answersRead(page, 'updater.check')) > 0 ? true : undefined), 'the check answered', WAIT_MS);
        assert.deepEqual(answered, ['updater.check']);
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
        assert.equal(await dialog(page).count(), 0);
        assert.equal(calls.filter((c) => c.cmd === 'updater.check').length, 1);
        const logged = consoleLines.some((line) => line.startsWith('Update check failed:'));
        assert.equal(logged, logs);
      });
    }
  });

  test('a newer release without notes is offered; Later and the backdrop dismiss it', async () => {
    const release = { version: '0.4.0', body: null, date: null, current_version: '0.3.0' };
    await withUpdater(() => release, async ({ page }) => {
      await dialog(page).waitFor({ timeout: WAIT_MS });
      assert.equal(await text(page, '.library-upgrade-title'), 'Update Available');
      assert.equal(
        await text(page, '.library-upgrade-text'),
        'Version 0.4.0 is available. Update to get the latest features and improvements.',
      );
      assert.equal(await text(page, '.library-upgrade-btn'), 'Update Now');
      assert.equal(await text(page, '.library-upgrade-dismiss'), 'Later');
      const overlay = page.locator('.library-modal-overlay:has(.library-upgrade-modal)');
      assert.equal(await overlay.evaluate((el) => getComputedStyle(el).zIndex), '1001');
      await dialog(page).click();  // inside the dialog: stays
      assert.equal(await dialog(page).count(), 1);
      await page.locator('.library-upgrade-dismiss').click();
      await dialog(page).waitFor({ state: 'detached', timeout: WAIT_MS });
    });
    await withUpdater(() => ({ ...release, body: 'Faster search.' }), async ({ page }) => {
      await dialog(page).waitFor({ timeout: WAIT_MS });
      assert.equal(await text(page, '.library-upgrade-text'), 'Version 0.4.0 is available. Faster search.');
      await page.mouse.click(10, 10);  // the dim backdrop
      await dialog(page).waitFor({ state: 'detached', timeout: WAIT_MS });
    });
  });

  test('downloading shows progress, cannot be dismissed, fails with "Update failed", retries and restarts', async () => {
    const release = { version: '0.4.0', body: null, date: null, current_version: '0.3.0' };
    const downloads = [pending(), pending()];
    let download = 0;
    const updater = (cmd) => (cmd === 'updater.download_and_install' ? downloads[download++] : cmd === 'updater.check' ? release : null);
    await withUpdater(updater, async ({ page, calls, consoleLines }) => {
      await dialog(page).waitFor({ timeout: WAIT_MS });
      await page.locator('.library-upgrade-btn').click();
      await waitForCall(calls, 'updater.download_and_install');
      assert.equal(await page.locator('.library-upgrade-actions').count(), 0);

      await progress('Started', { contentLength: null });
      await page.locator('.library-update-progress-text').waitFor({ timeout: WAIT_MS });
      assert.equal(await text(page, '.library-upgrade-title'), 'Downloading...');
      await progress('Progress', { chunkLength: 4096 });
      assert.equal(await text(page, '.library-update-progress-text'), '0%');
      await page.mouse.click(10, 10);
      assert.equal(await dialog(page).count(), 1);

      downloads[0].fail('the signature was made with another key');
      await page.locator('.library-update-error').waitFor({ timeout: WAIT_MS });
      assert.equal(await text(page, '.library-update-error'), 'Update failed: Update failed');
      assert.equal(await text(page, '.library-upgrade-btn'), 'Retry');
      assert.ok(consoleLines.some((line) => line.startsWith('Update failed:')));

      await page.locator('.library-upgrade-btn').click();
      await waitForCall(calls, 'updater.download_and_install', 2);
      await progress('Started', { contentLength: 18 * MIB });
      await progress('Progress', { chunkLength: Math.round(0.42 * 18 * MIB) });
      await eventually(async () => ((await text(page, '.library-update-progress-text')) === '42% of 18MB' ? true : undefined),
        '42% of 18MB', WAIT_MS);
      assert.equal(await page.locator('.library-update-progress-fill').evaluate((el) => el.style.width), '42%');
      await progress('Finished');
      await eventually(async () => ((await text(page, '.library-update-progress-text')) === 'Installing update...' ? true : undefined),
        'install phase', WAIT_MS);
      assert.equal(await text(page, '.library-upgrade-title'), 'Installing...');
      downloads[1].answer(null);
      await waitForCall(calls, 'process.restart');
    });
  });

  test('a release withdrawn before "Update Now" fails with "No update available"', async () => {
    let checks = 0;
    const release = { version: '0.4.0', body: null, date: null, current_version: '0.3.0' };
    await withUpdater((cmd) => (cmd === 'updater.check' && checks++ === 0 ? release : null), async ({ page, calls }) => {
      await dialog(page).waitFor({ timeout: WAIT_MS });
      await page.locator('.library-upgrade-btn').click();
      await page.locator('.library-update-error').waitFor({ timeout: WAIT_MS });
      assert.equal(await text(page, '.library-update-error'), 'Update failed: No update available');
      assert.equal(await text(page, '.library-upgrade-btn'), 'Retry');
      assert.equal(calls.filter((c) => c.cmd === 'updater.download_and_install').length, 0);
    });
  });
});
