// The library window's editor: the new-prompt form, the detail view's saves
// and tags, and the form opened from the shell.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { eventually, testWithin } from './harness.mjs';
import { storeIdle } from './window-helpers.mjs';
import {
  TEST_TIMEOUT_MS, WAIT_MS, expectText, expectTitles, invokeIn, navItem, row, useLibraryHarness, withLibrary,
} from './library-helpers.mjs';

const test = testWithin(TEST_TIMEOUT_MS);

const env = useLibraryHarness();

const chips = async (page) => (await page.locator('.library-tag').allTextContents()).map((t) => t.replace(/×$/, '').trim());

describe('library editor', () => {
  test('creating a prompt with collection and tags, a typed tag included; Work then work', () =>
    withLibrary(env, async ({ page, seeded: collectionId }) => {
      await navItem(page, 'Ideas').click();
      await page.locator('.library-toolbar-add').click();
      const select = page.locator('.library-edit-collection-select');
      assert.equal(await select.inputValue(), String(collectionId), 'the current collection is preselected');

      await page.locator('.library-edit-title').fill('  Greeting  ');
      await page.locator('.library-edit-body').fill('\n  Hello there  \n\n');
      const tagField = page.locator('.library-tag-input');
      await tagField.fill('Work');
      await tagField.press('Enter');
      await tagField.fill('work');
      await tagField.press('Enter');
      assert.deepEqual(await chips(page), ['Work'], 'the form keeps one of Work and work');
      await tagField.fill('draft');
      // Still typed in the field when Create is pressed.
      await page.locator('.library-btn.primary', { hasText: 'Create' }).click();

      const title = page.locator('.library-detail-title-editable');
      await title.waitFor({ timeout: WAIT_MS });
      assert.equal(await title.inputValue(), 'Greeting');
      assert.equal(await page.locator('.library-detail-body-editable').inputValue(), 'Hello there');
      await expectTitles(page, ['Greeting']);
      await page.waitForFunction(() => document.querySelectorAll('.library-tag').length === 2);
      assert.deepEqual((await chips(page)).sort(), ['Work', 'draft'].sort());

      // In the detail view the store tells Work and work apart.
      const detailTag = page.locator('.library-tag-input');
      await detailTag.fill('work');
      await detailTag.press('Enter');
      await page.waitForFunction(() => document.querySelectorAll('.library-tag').length === 3);
      assert.deepEqual((await chips(page)).sort(), ['Work', 'draft', 'work'].sort());
      assert.equal(await detailTag.inputValue(), '');

      const [stored] = await invokeIn(page, 'store.list_prompts', { search: null, collection_id: null, tag_ids: null });
      assert.equal(stored.collection_id, collectionId);
      assert.equal(stored.title, 'Greeting');
      await expectText(page.locator('.library-titlebar-count'), '1 prompt');
    }, {
      seed: async () => window.__corvella.invoke('store.create_collection', { name: 'Ideas' }),
    }));

  test('Create with a blank title does nothing; Cancel returns to the empty state', () =>
    withLibrary(env, async ({ page, calls }) => {
      await page.locator('.library-toolbar-add').click();
      assert.equal(await page.locator('.library-edit-collection-select').inputValue(), '', 'None from All Prompts');
      await page.locator('.library-edit-title').fill('   ');
      await page.locator('.library-edit-body').fill('body without a title');
      await page.locator('.library-btn.primary', { hasText: 'Create' }).click();
      assert.equal(await page.locator('.library-edit-title').count(), 1, 'the form stays open');
      assert.equal(calls.filter((c) => c.cmd === 'store.create_prompt').length, 0);
      await page.locator('.library-btn', { hasText: 'Cancel' }).click();
      await page.getByText('Select a prompt').waitFor({ timeout: WAIT_MS });
    }));

  test('in the dark theme the collection drop-down and its "None" are drawn in the theme’s colours', () =>
    withLibrary(env, async ({ page }) => {
      await page.locator('.library-toolbar-add').click();
      const colours = await page.evaluate(() => {
        const select = document.querySelector('.library-edit-collection-select');
        const none = select.querySelector('option[value=""]');
        const style = (e) => ({ color: getComputedStyle(e).color, background: getComputedStyle(e).backgroundColor });
        return { select: style(select), none: { ...style(none), text: none.textContent } };
      });
      assert.deepEqual(colours, {
        select: { color: 'rgb(228, 228, 231)', background: 'rgb(37, 37, 40)' },
        none: { color: 'rgb(228, 228, 231)', background: 'rgb(30, 30, 34)', text: 'None' },
      });
    }, { colorScheme: 'dark' }));

  test('the detail view saves trimmed on leaving a field and moves the prompt to the top; Enter saves the title', () =>
    withLibrary(env, async ({ page, harness }) => {
      await expectTitles(page, ['Beta', 'Alpha']);
      await harness.advanceClock(1);
      await row(page, 'Alpha').click();
      const title = page.locator('.library-detail-title-editable');
      await title.waitFor({ timeout: WAIT_MS });
      await title.fill('  Alpha edited  ');
      const body = page.locator('.library-detail-body-editable');
      await body.fill('  new body  \n');
      // Leaving the body for the title saves the body; leaving the title saves both.
      await body.press('Shift+Tab');
      await title.press('Tab');
      await expectTitles(page, ['Alpha edited', 'Beta']);
      // The list may already show a save made during a pause in typing; leaving the fields shows the stored text.
      await page.waitForFunction(() => document.querySelector('.library-detail-body-editable')?.value === 'new body', null, { timeout: WAIT_MS });
      assert.equal(await title.inputValue(), 'Alpha edited');
      assert.equal(await body.inputValue(), 'new body');

      await row(page, 'Beta').click();
      await page.waitForFunction(() => document.querySelector('.library-detail-title-editable')?.value === 'Beta');
      // Leaving Alpha's fields saved it again: the rename must come a second later.
      await storeIdle(page);
      await harness.advanceClock(1);
      await title.fill('Beta renamed');
      await title.press('Enter');
      await expectTitles(page, ['Beta renamed', 'Alpha edited']);
      // Enter took the focus out of the field.
      assert.notEqual(await page.evaluate(() => document.activeElement?.className), 'library-detail-title-editable');
    }, {
      seed: async () => {
        const { invoke } = window.__corvella;
        await invoke('store.create_prompt', { title: 'Alpha', body: 'a', collection_id: null });
        // A later second makes Beta the newer one.
        await window.__test.advanceClock(1);
        await invoke('store.create_prompt', { title: 'Beta', body: 'b', collection_id: null });
      },
    }));

  test('tags are added from suggestions and removed one at a time', () =>
    withLibrary(env, async ({ page, seeded: id }) => {
      await row(page, 'Tagged').click();
      const field = page.locator('.library-tag-input');
      await field.fill('rev');
      const suggestion = page.locator('.library-tag-suggestion', { hasText: 'review' });
      await suggestion.waitFor({ timeout: WAIT_MS });
      await suggestion.dispatchEvent('mousedown');
      await page.waitForFunction(() => document.querySelectorAll('.library-tag').length === 2);
      await page.locator('[aria-label="Remove old"]').click();
      await page.waitForFunction(() => document.querySelectorAll('.library-tag').length === 1);
      assert.deepEqual(await chips(page), ['review']);
      const tags = await invokeIn(page, 'store.list_prompt_tags', { prompt_id: id });
      assert.deepEqual(tags.map((t) => t.name), ['review']);
    }, {
      seed: async () => {
        const { invoke } = window.__corvella;
        const id = await invoke('store.create_prompt', { title: 'Tagged', body: '', collection_id: null });
        await invoke('store.get_or_create_tag', { name: 'review' });
        const old = await invoke('store.get_or_create_tag', { name: 'old' });
        await invoke('store.add_tag_to_prompt', { prompt_id: id, tag_id: old });
        return id;
      },
    }));

  // A title typed over the one a search found takes the prompt out of the
  // search: slowly (a save and a list reload between keys), at 40 ms a key,
  // and at once. Every key reaches the store, and the prompt stays listed and
  // open until the user leaves it.
  for (const delay of [400, 40, 0]) {
    test(`renaming the prompt a search found, ${delay} ms a key: every key is stored and the editor stays open`, () =>
      withLibrary(env, async ({ page, seeded: id }) => {
        await page.locator('.library-search').fill('ELI5');
        await expectTitles(page, ['ELI5']);
        await row(page, 'ELI5').click();
        const title = page.locator('.library-detail-title-editable');
        await page.waitForFunction(() => document.querySelector('.library-detail-title-editable')?.value === 'ELI5');
        await title.click();
        await title.press('Control+A');
        await page.keyboard.type('Explain simply', { delay });

        assert.equal(await title.inputValue(), 'Explain simply');
        await eventually(async () => ((await invokeIn(page, 'store.get_prompt', { id })).title === 'Explain simply' ? true : undefined),
          'the whole title stored', WAIT_MS);
        await storeIdle(page);
        // Stored and the list reloaded: still listed, still open, still typing into the title.
        await expectTitles(page, ['Explain simply']);
        assert.equal(await title.inputValue(), 'Explain simply');
        assert.equal(await page.evaluate(() => document.activeElement?.className), 'library-detail-title-editable');
        assert.equal(await page.locator('.library-item.active').count(), 1);

        // Another search leaves it: the view is listed as it is. ("ELI" alone
        // would find "Explain simply" fuzzily: its letters in order.)
        await page.locator('.library-search').fill('ELIX5');
        await page.getByText('No matching prompts').waitFor({ timeout: WAIT_MS });
        await page.getByText('Select a prompt').waitFor({ timeout: WAIT_MS });
      }, {
        seed: async () => {
          const { invoke } = window.__corvella;
          await invoke('store.create_prompt', { title: 'Summarise', body: 'In three lines.', collection_id: null });
          return invoke('store.create_prompt', { title: 'ELI5', body: 'Explain it as to a five-year-old.', collection_id: null });
        },
      }));
  }

  test('open-new-prompt opens the form in the current collection, and over Recently Deleted', () =>
    withLibrary(env, async ({ page, harness, seeded: collectionId }) => {
      await navItem(page, 'Projects').click();
      await harness.emit('open-new-prompt', null);
      const select = page.locator('.library-edit-collection-select');
      await select.waitFor({ timeout: WAIT_MS });
      assert.equal(await select.inputValue(), String(collectionId));

      await page.locator('.library-btn', { hasText: 'Cancel' }).click();
      await navItem(page, 'Recently Deleted').click();
      await harness.emit('open-new-prompt', null);
      await select.waitFor({ timeout: WAIT_MS });
      // The view behind the form stays the trash: its toolbar is empty.
      assert.equal(await page.locator('.library-toolbar-add').count(), 0);
    }, {
      seed: async () => window.__corvella.invoke('store.create_collection', { name: 'Projects' }),
    }));
});
