// Shared set-up of the library window's end-to-end tests: one harness and
// browser per test file, a page on an emptied store per test.
import { WAIT_MS, openPage, useHarnessAndBrowser } from './harness.mjs';
import { countAnswers } from './window-helpers.mjs';

export const TEST_TIMEOUT_MS = 90_000;
export { WAIT_MS };

export const useLibraryHarness = () => useHarnessAndBrowser();

/** Empties the store through the bridge, so every test starts from nothing. */
async function emptyStore(page) {
  await page.evaluate(async () => {
    const { invoke } = window.__corvella;
    for (const collection of await invoke('store.list_collections')) {
      await invoke('store.delete_collection', { id: collection.id });
    }
    const live = await invoke('store.list_prompts', { search: null, collection_id: null, tag_ids: null });
    const trashed = await invoke('store.list_trashed_prompts');
    for (const prompt of [...live, ...trashed]) await invoke('store.purge_prompt', { id: prompt.id });
  });
}

/**
 * Runs `test` with a fresh library page. `seed` (run in the page, with the
 * bridge's invoke) fills the store before the page is loaded again.
 */
export async function withLibrary(env, run, { seed, viewport = { width: 1100, height: 720 }, colorScheme = 'light' } = {}) {
  const context = await env.browser.newContext({ viewport, colorScheme });
  // A fresh profile is a first start: keep the welcome screen from covering the library.
  await context.addInitScript(() => localStorage.setItem('lumenark-welcome-dismissed', '1'));
  await countAnswers(context);
  // Seeds run in the page: they move the store's clock there, e.g. for a newer stamp.
  await context.addInitScript(() => {
    window.__test = {
      async advanceClock(seconds) {
        const response = await fetch('/test/clock', { method: 'POST', body: JSON.stringify({ advance_seconds: seconds }) });
        if (!response.ok) throw new Error(`advancing the clock: HTTP ${response.status} ${await response.text()}`);
      },
    };
  });
  try {
    const { page, calls } = await openPage(context, `${env.harness.url}/index.html?label=main`);
    await page.locator('.library').waitFor({ timeout: WAIT_MS });
    await emptyStore(page);
    const seeded = seed ? await page.evaluate(seed) : undefined;
    await page.reload();
    await page.locator('.library').waitFor({ timeout: WAIT_MS });
    await page.evaluate(() => window.__corvella.eventsReady());
    return await run({ page, calls, seeded, harness: env.harness, context });
  } finally {
    await context.close();
  }
}

/** Texts of the listed rows' titles, in screen order. */
export async function listedTitles(page) {
  return page.locator('.library-item-title').allTextContents();
}

/** Waits until the listed titles equal `expected` (in order). */
export async function expectTitles(page, expected, timeout = WAIT_MS) {
  try {
    await page.waitForFunction(
      (want) => {
        if (document.querySelector('.library-loading')) return false;
        const got = [...document.querySelectorAll('.library-item-title')].map((e) => e.textContent);
        return JSON.stringify(got) === JSON.stringify(want);
      },
      expected,
      { timeout },
    );
  } catch (error) {
    throw new Error(`listed ${JSON.stringify(await listedTitles(page))}, expected ${JSON.stringify(expected)}: ${error.message}`);
  }
}

/** The row whose title is exactly `title`. */
export function row(page, title) {
  return page.locator('.library-item', { has: page.locator('.library-item-title', { hasText: new RegExp(`^${escape(title)}$`) }) });
}

/** The navigation item (All Prompts, Recently Deleted or a collection) named `name`. */
export function navItem(page, name) {
  return page.locator('.library-collection-item', {
    has: page.locator('.library-collection-name', { hasText: new RegExp(`^${escape(name)}$`) }),
  });
}

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** Store calls from the page, for checks the screen cannot show. */
export const invokeIn = (page, cmd, args = {}) =>
  page.evaluate(([c, a]) => window.__corvella.invoke(c, a), [cmd, args]);

/** Waits until `locator` holds exactly `text`. */
export async function expectText(locator, text, timeout = WAIT_MS) {
  await locator.filter({ hasText: new RegExp(`^${escape(text)}$`) }).first().waitFor({ timeout });
}

/** Makes the store operation fail with `message` (as a broken disk would answer it) until cleared (empty message). */
export async function failStore(harness, operation, message) {
  const response = await fetch(`${harness.url}/test/fail`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ operation, message }),
  });
  if (response.status !== 200) throw new Error(`/test/fail: HTTP ${response.status} ${await response.text()}`);
}
