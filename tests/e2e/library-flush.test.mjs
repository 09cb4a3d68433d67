// Nothing typed is lost: the detail view stores its fields while the user
// types, and stores them at once when the app loses the focus, the window is
// closed or hidden, or the app quits; the other windows show the new text.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe } from 'node:test';
import { eventually, launchBrowser, openPage, startHarness, testWithin } from './harness.mjs';
import { TEST_TIMEOUT_MS, WAIT_MS, failStore, invokeIn, row, useLibraryHarness, withLibrary } from './library-helpers.mjs';

const env = useLibraryHarness();

const seedOne = async () =>
  window.__corvella.invoke('store.create_prompt', { title: 'Draft', body: 'old body', collection_id: null });

const storedBody = async (page, id) => (await invokeIn(page, 'store.get_prompt', { id }))?.body;

const FULL = 'database or disk is full';


/**
 * Stops the page's timers, so the save made after a pause in typing cannot
 * run: whatever reaches the store then was stored by a flush.
 */
async function freezeTimers(page) {
  await page.clock.install({ time: Date.now() - 60_000 });
  await page.reload();
  await page.locator('.library').waitFor({ timeout: WAIT_MS });
  await page.evaluate(() => window.__corvella.eventsReady());
  await page.clock.pauseAt(Date.now());
}

async function typeIntoBody(page, text) {
  await row(page, 'Draft').click();
  const body = page.locator('.library-detail-body-editable');
  await page.waitForFunction(() => document.querySelector('.library-detail-body-editable')?.value === 'old body');
  await body.click();
  await body.press('Control+A');
  await body.pressSequentially(text);
  return body;
}

const test = testWithin(TEST_TIMEOUT_MS);

describe('nothing typed is lost', () => {
  test('a pause in typing stores the body without leaving the field, and the trailing space typed stays', () =>
    withLibrary(env, async ({ page, seeded: id }) => {
      const body = await typeIntoBody(page, 'typed then paused ');
      await eventually(async () => ((await storedBody(page, id)) === 'typed then paused' ? true : undefined), 'the stored body');
      assert.equal(await page.evaluate(() => document.activeElement?.className), 'library-detail-body-editable');
      // The stored text is trimmed; the field keeps what was typed, so typing goes on after the space.
      await body.pressSequentially('more');
      await eventually(async () => ((await storedBody(page, id)) === 'typed then paused more' ? true : undefined), 'the longer body');
      assert.equal(await body.inputValue(), 'typed then paused more');
    }, { seed: seedOne }));

  const flushes = [
    ['the app losing the focus', (harness) => harness.post('/test/focus', { label: 'main', focused: false })],
    ['a close request', (harness) => harness.post('/test/close', { label: 'main' })],
    ['the page being hidden', (_harness, page) => page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    })],
  ];
  for (const [what, cause] of flushes) {
    test(`${what} stores the typing at once`, () =>
      withLibrary(env, async ({ page, harness, seeded: id }) => {
        await freezeTimers(page);
        await typeIntoBody(page, `flushed by ${what}`);
        assert.equal(await storedBody(page, id), 'old body', 'nothing stored while the timers stand still');
        await cause(harness, page);
        await eventually(async () => ((await storedBody(page, id)) === `flushed by ${what}` ? true : undefined), 'the flushed body');
      }, { seed: seedOne }));
  }

  // The timers stand still, so no try after a wait can store it: the focus loss does.
  test('the app losing the focus stores typing whose save failed, once the store writes again', () =>
    withLibrary(env, async ({ page, harness, seeded: id }) => {
      await freezeTimers(page);
      await failStore(harness, 'store.update_prompt', FULL);
      try {
        const body = await typeIntoBody(page, 'typed while the disk was full');
        await body.press('Shift+Tab');  // leaving the body saves it; the save fails
        await page.locator('.library-save-state').waitFor({ timeout: WAIT_MS });
      } finally {
        await failStore(harness, 'store.update_prompt', '');
      }
      assert.equal(await storedBody(page, id), 'old body');
      await harness.post('/test/focus', { label: 'main', focused: false });
      await eventually(async () => ((await storedBody(page, id)) === 'typed while the disk was full' ? true : undefined), 'the stored body');
      await page.locator('.library-save-state').waitFor({ state: 'detached', timeout: WAIT_MS });
    }, { seed: seedOne }));

  test('the panel and the popover, already open, show the title as it is typed', () =>
    withLibrary(env, async ({ page, context, harness }) => {
      const panel = await context.newPage();
      await panel.goto(`${harness.url}/spotlight.html`);
      await panel.locator('.spotlight-result-title', { hasText: 'Draft' }).waitFor({ timeout: WAIT_MS });
      const popover = await context.newPage();
      await popover.goto(`${harness.url}/index.html?label=popover`);
      await popover.locator('.tray-result-title', { hasText: 'Draft' }).waitFor({ timeout: WAIT_MS });

      await row(page, 'Draft').click();
      const title = page.locator('.library-detail-title-editable');
      await page.waitForFunction(() => document.querySelector('.library-detail-title-editable')?.value === 'Draft');
      await title.click();
      await title.pressSequentially(' renamed');
      await panel.locator('.spotlight-result-title', { hasText: 'Draft renamed' }).waitFor({ timeout: WAIT_MS });
      await popover.locator('.tray-result-title', { hasText: 'Draft renamed' }).waitFor({ timeout: WAIT_MS });
      assert.equal(await page.evaluate(() => document.activeElement?.className), 'library-detail-title-editable');
    }, { seed: seedOne }));
});

// Quitting ends the harness, so each quit has a harness of its own whose home outlives it.
describe('quitting stores what was typed', () => {
  const quits = [
    ['Quit Corvella', { id: 'app-quit' }],
    ['the tray\u2019s Quit', { id: 'tray-quit', tray: true }],
  ];
  test('Quit Corvella stores typing whose save failed before, once the store writes again', async () => {
    const home = mkdtempSync(join(tmpdir(), 'corvella-quit-'));
    const harness = await startHarness(['--home', home]);
    const browser = await launchBrowser();
    try {
      const context = await browser.newContext();
      await context.addInitScript(() => localStorage.setItem('lumenark-welcome-dismissed', '1'));
      const { page, calls } = await openPage(context, `${harness.url}/index.html?label=main`);
      await page.locator('.library').waitFor({ timeout: WAIT_MS });
      const id = await page.evaluate(seedOne);
      await freezeTimers(page);
      await failStore(harness, 'store.update_prompt', FULL);
      const body = await typeIntoBody(page, 'typed before a failed save and the quit');
      await body.press('Shift+Tab');
      await page.locator('.library-save-state').waitFor({ timeout: WAIT_MS });
      await failStore(harness, 'store.update_prompt', '');
      assert.equal((await harness.post('/test/menu', { id: 'app-quit' })).delivered, true);
      assert.equal(await harness.exited, 0);
      const database = join(home, '.config', 'app.corvella.desktop', 'lumenark.db');
      const stored = execFileSync('sqlite3', [database, `SELECT body FROM prompts WHERE id = ${Number(id)}`], { encoding: 'utf8' });
      assert.equal(stored.trim(), 'typed before a failed save and the quit');
      assert.ok(calls.some((call) => call.cmd === 'edits_flushed'));
    } finally {
      await browser.close();
      await harness.stop();
      rmSync(home, { recursive: true, force: true });
    }
  });

  for (const [what, menu] of quits) {
    test(`${what}: the store has the new body after the process ended`, async () => {
      const home = mkdtempSync(join(tmpdir(), 'corvella-quit-'));
      const harness = await startHarness(['--home', home]);
      const browser = await launchBrowser();
      try {
        const context = await browser.newContext();
        await context.addInitScript(() => localStorage.setItem('lumenark-welcome-dismissed', '1'));
        const { page, calls } = await openPage(context, `${harness.url}/index.html?label=main`);
        await page.locator('.library').waitFor({ timeout: WAIT_MS });
        const id = await page.evaluate(seedOne);
        await freezeTimers(page);
        await typeIntoBody(page, `typed just before ${what}`);
        assert.equal((await harness.post('/test/menu', menu)).delivered, true);
        assert.equal(await harness.exited, 0);
        const database = join(home, '.config', 'app.corvella.desktop', 'lumenark.db');
        const body = execFileSync('sqlite3', [database, `SELECT body FROM prompts WHERE id = ${Number(id)}`], { encoding: 'utf8' });
        assert.equal(body.trim(), `typed just before ${what}`);
        // The page answered after storing, rather than the time box ending the wait.
        assert.ok(calls.some((call) => call.cmd === 'edits_flushed'));
      } finally {
        await browser.close();
        await harness.stop();
        rmSync(home, { recursive: true, force: true });
      }
    });
  }
});
