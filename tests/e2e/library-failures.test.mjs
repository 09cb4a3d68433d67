// Failures the store answers reach the user: a short notice in the page, the
// form keeps what was typed, the diagnostic goes to the console. And the
// editor warns near the title and body limits and refuses to save past them.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { eventually, testWithin } from './harness.mjs';
import { TEST_TIMEOUT_MS, WAIT_MS, expectText, invokeIn, row, useLibraryHarness, withLibrary } from './library-helpers.mjs';

const env = useLibraryHarness();

/** Makes the store operation fail with `message` until cleared (empty message). */
async function failStore(harness, operation, message) {
  const response = await fetch(`${harness.url}/test/fail`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ operation, message }),
  });
  assert.equal(response.status, 200);
}

const BUSY = 'The library is busy: another program is using lumenark.db. Try again in a moment.';

const test = testWithin(TEST_TIMEOUT_MS);

describe('store failures in the library page', () => {
  test('a failed Create shows why and keeps the form with its text; Create works once the store does', () =>
    withLibrary(env, async ({ page, harness }) => {
      const logged = [];
      page.on('console', (message) => message.type() === 'error' && logged.push(message.text()));
      await failStore(harness, 'store.create_prompt', BUSY);
      try {
        await page.locator('.library-toolbar-add').click();
        await page.locator('.library-edit-title').fill('Weekly report');
        await page.locator('.library-edit-body').fill('Summarise the week in three lines.');
        await page.locator('.library-btn.primary', { hasText: 'Create' }).click();

        await expectText(page.locator('.failure-notice-message'), `Creating the prompt failed: ${BUSY}`);
        assert.equal(await page.locator('.library-main-heading').textContent(), 'New prompt', 'the form stays open');
        assert.equal(await page.locator('.library-edit-title').inputValue(), 'Weekly report');
        assert.equal(await page.locator('.library-edit-body').inputValue(), 'Summarise the week in three lines.');
        assert.ok(logged.some((line) => line.startsWith('Creating the prompt failed:')), logged.join('\n'));
        assert.deepEqual(await invokeIn(page, 'store.list_prompts', { search: null, collection_id: null, tag_ids: null }), []);
      } finally {
        await failStore(harness, 'store.create_prompt', '');
      }
      await page.locator('.failure-notice-close').click();
      assert.equal(await page.locator('.failure-notice').count(), 0);
      await page.locator('.library-btn.primary', { hasText: 'Create' }).click();
      await page.locator('.library-detail-title-editable').waitFor({ timeout: WAIT_MS });
      assert.equal(await page.locator('.library-detail-title-editable').inputValue(), 'Weekly report');
    }));

  test('a failed editor save shows why and keeps the edited text', () =>
    withLibrary(env, async ({ page, harness, seeded: id }) => {
      await row(page, 'Greeting').click();
      const body = page.locator('.library-detail-body-editable');
      await body.waitFor({ timeout: WAIT_MS });
      await failStore(harness, 'store.update_prompt', 'disk I/O error');
      try {
        await body.fill('Hello, and welcome back.');
        await page.locator('.library-detail-title-editable').click();  // leaving the body saves it

        await expectText(page.locator('.failure-notice-message'), 'Saving the prompt failed: disk I/O error');
        assert.equal(await body.inputValue(), 'Hello, and welcome back.');
        const stored = await invokeIn(page, 'store.get_prompt', { id });
        assert.equal(stored.body, 'Hello');
      } finally {
        await failStore(harness, 'store.update_prompt', '');
      }
    }, {
      seed: async () => window.__corvella.invoke('store.create_prompt', { title: 'Greeting', body: 'Hello', collection_id: null }),
    }));

  test('the editor warns near the title limit and refuses a save past it', () =>
    withLibrary(env, async ({ page, calls, seeded: id }) => {
      await row(page, 'Short').click();
      const title = page.locator('.library-detail-title-editable');
      await title.waitFor({ timeout: WAIT_MS });
      assert.equal(await page.locator('.size-note').count(), 0, 'no note well within the limit');

      // 1,900 two-byte letters: 3,800 of 4,096 bytes.
      await title.fill('é'.repeat(1900));
      await expectText(page.locator('.size-note'), 'Title: 3.7 KiB of at most 4 KiB.');
      assert.equal(await page.locator('.size-note.over').count(), 0);
      // Within the limit, the pause after typing stores it.
      await eventually(async () => ((await invokeIn(page, 'store.get_prompt', { id })).title === 'é'.repeat(1900) ? true : undefined),
        'the title within the limit stored', WAIT_MS);

      await title.fill('é'.repeat(2049));
      await expectText(page.locator('.size-note.over'), 'Title too long: 4098 bytes; the limit is 4 KiB. It cannot be saved.');
      const before = calls.length;
      await title.press('Enter');  // leaving the field saves
      await expectText(
        page.locator('.failure-notice-message'),
        'Saving the prompt failed: The title is too long: 4098 bytes; the limit is 4 KiB (4096 bytes).',
      );
      assert.ok(!calls.slice(before).some((call) => call.cmd === 'store.update_prompt'), 'the store was not asked');
      assert.equal(await title.inputValue(), 'é'.repeat(2049), 'the typed title stays');
      assert.equal((await invokeIn(page, 'store.get_prompt', { id })).title, 'é'.repeat(1900), 'the store keeps the last title within the limit');
    }, {
      seed: async () => window.__corvella.invoke('store.create_prompt', { title: 'Short', body: 'body', collection_id: null }),
    }));
});
