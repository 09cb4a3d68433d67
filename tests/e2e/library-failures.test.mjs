// Failures the store answers reach the user: a short notice in the page, the
// form keeps what was typed, the diagnostic goes to the console. And the
// editor warns near the title and body limits and refuses to save past them.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { eventually, testWithin } from './harness.mjs';
import { TEST_TIMEOUT_MS, WAIT_MS, expectText, failStore, invokeIn, row, useLibraryHarness, withLibrary } from './library-helpers.mjs';

const env = useLibraryHarness();

const BUSY = 'The library is busy: another program is using lumenark.db. Try again in a moment.';
const FULL = 'database or disk is full';

const seedGreeting = async () =>
  window.__corvella.invoke('store.create_prompt', { title: 'Greeting', body: 'Hello', collection_id: null });

const storedBody = async (page, id) => (await invokeIn(page, 'store.get_prompt', { id }))?.body;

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

  test('a save that failed is stored on its own once the store writes again, and the page says so only till then', () =>
    withLibrary(env, async ({ page, harness, seeded: id }) => {
      await row(page, 'Greeting').click();
      const body = page.locator('.library-detail-body-editable');
      await page.waitForFunction(() => document.querySelector('.library-detail-body-editable')?.value === 'Hello');
      await failStore(harness, 'store.update_prompt', FULL);
      try {
        await body.click();
        await body.press('Control+A');
        await body.pressSequentially('Typed while the disk was full');
        // The pause in typing saves; the save fails.
        await expectText(page.locator('.failure-notice-message'), `Saving the prompt failed: ${FULL}`);
        await expectText(page.locator('.library-save-state'), `Not saved yet: ${FULL}. Trying again on its own.`);
        assert.equal(await storedBody(page, id), 'Hello');
      } finally {
        await failStore(harness, 'store.update_prompt', '');
      }
      // No key, no click: the next try stores it.
      await eventually(async () => ((await storedBody(page, id)) === 'Typed while the disk was full' ? true : undefined),
        'the body stored without another keystroke', WAIT_MS);
      await page.locator('.library-save-state').waitFor({ state: 'detached', timeout: WAIT_MS });
      await page.locator('.failure-notice').waitFor({ state: 'detached', timeout: WAIT_MS });
      assert.equal(await body.inputValue(), 'Typed while the disk was full');
    }, { seed: seedGreeting }));

  test('a prompt deleted for good elsewhere while typed into: the text stays, and Save as New Prompt keeps it', () =>
    withLibrary(env, async ({ page, seeded: id }) => {
      await row(page, 'Greeting').click();
      const title = page.locator('.library-detail-title-editable');
      const body = page.locator('.library-detail-body-editable');
      await page.waitForFunction(() => document.querySelector('.library-detail-body-editable')?.value === 'Hello');
      await body.click();
      await body.press('Control+A');
      await body.pressSequentially('First words');
      await eventually(async () => ((await storedBody(page, id)) === 'First words' ? true : undefined), 'the first save');
      // Another window deletes it for good.
      await invokeIn(page, 'store.purge_prompt', { id });
      await body.pressSequentially(', then more');
      await expectText(page.locator('.library-gone-message'), 'This prompt no longer exists. What you typed is kept here.');
      assert.equal(await body.inputValue(), 'First words, then more');
      assert.equal(await title.inputValue(), 'Greeting');
      // Typing goes on into it, and stays.
      await body.pressSequentially('!');
      assert.equal(await body.inputValue(), 'First words, then more!');

      await page.locator('.library-gone .library-btn', { hasText: 'Save as New Prompt' }).click();
      await page.locator('.library-gone').waitFor({ state: 'detached', timeout: WAIT_MS });
      const [kept] = await invokeIn(page, 'store.list_prompts', { search: null, collection_id: null, tag_ids: null });
      assert.equal(kept.title, 'Greeting');
      assert.equal(kept.body, 'First words, then more!');
      assert.notEqual(kept.id, id);
      await expectText(page.locator('.library-item.active .library-item-title'), 'Greeting');
      assert.equal(await body.inputValue(), 'First words, then more!');
      // It is edited on as the new prompt.
      await body.pressSequentially(' Again.');
      await eventually(async () => ((await storedBody(page, kept.id)) === 'First words, then more! Again.' ? true : undefined),
        'typing into the new prompt stored');
    }, { seed: seedGreeting }));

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
