// The prompt list: search, tag filter, the three sorts, and copying.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { testWithin } from './harness.mjs';
import {
  TEST_TIMEOUT_MS, WAIT_MS, expectText, expectTitles, invokeIn, listedTitles, navItem, row, useLibraryHarness, withLibrary,
} from './library-helpers.mjs';

const test = testWithin(TEST_TIMEOUT_MS);

const env = useLibraryHarness();

/** Seeds prompts given as [title, body, tags] one second apart, the last one newest. */
const seedPrompts = (prompts, { spaced = false } = {}) => async () => {
  const { invoke } = window.__corvella;
  const ids = {};
  for (const [title, body, tags = []] of JSON.parse(prompts)) {
    if (spaced) {
      await window.__test.advanceClock(1);
    }
    const id = await invoke('store.create_prompt', { title, body, collection_id: null });
    for (const name of tags) {
      const tagId = await invoke('store.get_or_create_tag', { name });
      await invoke('store.add_tag_to_prompt', { prompt_id: id, tag_id: tagId });
    }
    ids[title] = id;
  }
  return ids;
};

// page.evaluate passes no closure state, so the seed data travels inside the function text.
const seed = (prompts, options) =>
  new Function(`return (${seedPrompts.toString()})(${JSON.stringify(JSON.stringify(prompts))}, ${JSON.stringify(options ?? {})})();`);

const search = (page) => page.locator('.library-search');
const openSortFilter = async (page) => {
  if ((await page.locator('.library-sort-filter-popup').count()) === 0) await page.locator('.library-toolbar-sort').click();
  await page.locator('.library-sort-filter-popup').waitFor({ timeout: WAIT_MS });
};

describe('library list', () => {
  test('search: blank lists all, fast typing shows the last result, no match empties the list and closes the form', () =>
    withLibrary(env, async ({ page }) => {
      await expectTitles(page, ['Gamma', 'Beta', 'Alpha']);
      await search(page).fill('   ');
      await expectTitles(page, ['Gamma', 'Beta', 'Alpha']);

      // One input event per character, with no waiting in between.
      await search(page).fill('');
      await search(page).pressSequentially('shared', { delay: 0 });
      await expectTitles(page, ['Beta', 'Alpha']);
      await search(page).fill('');
      await search(page).pressSequentially('gamma only', { delay: 0 });
      await expectTitles(page, ['Gamma']);

      await search(page).fill('');
      await expectTitles(page, ['Gamma', 'Beta', 'Alpha']);
      await page.locator('.library-toolbar-add').click();
      await page.locator('.library-edit-title').fill('half typed');
      await search(page).fill('zzz no such prompt');
      await expectTitles(page, []);
      await page.getByText('Select a prompt').waitFor({ timeout: WAIT_MS });
      assert.equal(await page.locator('.library-edit-title').count(), 0);
      // The count follows the view, not the search.
      await expectText(page.locator('.library-titlebar-count'), '3 prompts');
    }, {
      seed: seed([
        ['Alpha', 'the shared words'],
        ['Beta', 'more SHARED text'],
        ['Gamma', 'gamma only'],
      ], { spaced: true }),
    }));

  test('the tag filter lists prompts carrying any chosen tag', () =>
    withLibrary(env, async ({ page }) => {
      await expectTitles(page, ['None', 'Both', 'Blue', 'Red']);
      await openSortFilter(page);
      const tag = (name) => page.locator('.library-sort-filter-tag', { hasText: name }).locator('input');
      await tag('red').check();
      await expectTitles(page, ['Both', 'Red']);
      await tag('blue').check();
      await expectTitles(page, ['Both', 'Blue', 'Red']);
      await tag('red').uncheck();
      await expectTitles(page, ['Both', 'Blue']);
      // The popup stays open while choosing, and closes on a press elsewhere.
      await page.locator('.library-detail-pane').click({ position: { x: 10, y: 10 } });
      await page.locator('.library-sort-filter-popup').waitFor({ state: 'detached', timeout: WAIT_MS });
      await expectTitles(page, ['Both', 'Blue']);
      // Closed, the filter stays in sight and the count is what is listed.
      assert.deepEqual(await page.locator('.library-filter-chip').allTextContents(), ['blue×']);
      await expectText(page.locator('.library-titlebar-count'), '2 prompts');
      await page.locator('.library-filter-clear').click();
      await expectTitles(page, ['None', 'Both', 'Blue', 'Red']);
      await expectText(page.locator('.library-titlebar-count'), '4 prompts');
      assert.equal(await page.locator('.library-filter-chip').count(), 0);
      // A chip's × takes its tag out of the filter.
      await openSortFilter(page);
      await tag('red').check();
      await page.keyboard.press('Escape');
      await expectTitles(page, ['Both', 'Red']);
      await page.locator('.library-filter-chip-remove').click();
      await expectTitles(page, ['None', 'Both', 'Blue', 'Red']);
    }, {
      seed: seed([
        ['Red', '', ['red']],
        ['Blue', '', ['blue']],
        ['Both', '', ['red', 'blue']],
        ['None', ''],
      ], { spaced: true }),
    }));

  test('an empty search, collection or trash says so instead of a blank pane', () =>
    withLibrary(env, async ({ page }) => {
      const hint = page.locator('.library-list-empty-title');
      await search(page).fill('nothing matches this');
      await expectText(hint, 'No matching prompts');
      await search(page).fill('');
      await expectTitles(page, ['Only']);
      assert.equal(await hint.count(), 0);
      await navItem(page, 'Empty').click();
      await expectText(hint, 'This collection is empty');
      await navItem(page, 'Recently Deleted').click();
      await expectText(hint, 'Recently Deleted is empty');
      await expectText(page.locator('.library-list-empty-text'), 'Deleted prompts stay here until you delete them permanently.');
    }, {
      seed: async () => {
        const { invoke } = window.__corvella;
        await invoke('store.create_collection', { name: 'Empty' });
        await invoke('store.create_prompt', { title: 'Only', body: '', collection_id: null });
      },
    }));

  test('"No tags yet" without tags in use', () =>
    withLibrary(env, async ({ page }) => {
      await openSortFilter(page);
      await page.locator('.library-sort-filter-empty', { hasText: 'No tags yet' }).waitFor({ timeout: WAIT_MS });
    }));

  test('the three sorts, and copying from a row under Last copied', () =>
    withLibrary(env, async ({ page, harness, seeded: ids }) => {
      await expectTitles(page, ['banana', 'Apple', 'cherry', 'Body only']);
      await openSortFilter(page);
      await page.locator('.library-sort-filter-option', { hasText: 'Title' }).click();
      // The untitled prompt shows its body's first line, and sorts first.
      await expectTitles(page, ['Body only', 'Apple', 'banana', 'cherry']);
      await page.locator('.library-sort-filter-option', { hasText: 'Last copied' }).click();
      await expectTitles(page, ['banana', 'Apple', 'cherry', 'Body only']);
      await page.keyboard.press('Escape');
      await page.locator('.library-list-header').click({ position: { x: 5, y: 5 } });

      await harness.advanceClock(1);
      const copy = row(page, 'cherry').locator('.library-item-copy');
      await row(page, 'cherry').hover();
      await copy.click();
      await expectTitles(page, ['cherry', 'banana', 'Apple', 'Body only']);
      await row(page, 'cherry').locator('.library-item-copy.copied[aria-label="Copied"]').waitFor({ timeout: WAIT_MS });
      assert.equal((await harness.state()).clipboard, 'cherry body');
      // Copying from a row selects nothing.
      assert.equal(await page.locator('.library-item.active').count(), 0);
      await page.mouse.move(900, 600);
      // The copied state ends by itself after two seconds.
      await row(page, 'cherry').locator('.library-item-copy[aria-label="Copy prompt content"]').waitFor({ timeout: WAIT_MS });
      const stored = await invokeIn(page, 'store.get_prompt', { id: ids.cherry });
      assert.notEqual(stored.last_copied_at, null);

      await openSortFilter(page);
      await page.locator('.library-sort-filter-option', { hasText: 'Last updated' }).click();
      await expectTitles(page, ['banana', 'Apple', 'cherry', 'Body only']);
    }, {
      seed: async () => {
        const { invoke } = window.__corvella;
        const ids = {};
        for (const title of ['', 'cherry', 'Apple', 'banana']) {
          ids[title] = await invoke('store.create_prompt', { title, body: title ? `${title} body` : 'Body only\nsecond line', collection_id: null });
          await window.__test.advanceClock(1);
        }
        await invoke('store.mark_prompt_copied', { id: ids.Apple });
        await window.__test.advanceClock(1);
        await invoke('store.mark_prompt_copied', { id: ids.banana });
        return ids;
      },
    }));

  test('copying from the keyboard and from the detail view', () =>
    withLibrary(env, async ({ page, harness }) => {
      await expectTitles(page, ['Second', 'First']);
      const copy = row(page, 'First').locator('.library-item-copy');
      await copy.focus();
      await page.keyboard.press('Enter');
      await copy.locator('xpath=self::*[@aria-label="Copied"]').waitFor({ timeout: WAIT_MS });
      assert.equal((await harness.state()).clipboard, 'first body <b>text</b>');

      await row(page, 'Second').click();
      const big = page.locator('.library-btn-copy-large');
      await big.click();
      await page.locator('.library-btn-copy-large.copied', { hasText: 'Copied' }).waitFor({ timeout: WAIT_MS });
      assert.equal((await harness.state()).clipboard, 'second body');
      await page.locator('.library-btn-copy-large:not(.copied)', { hasText: 'Copy' }).waitFor({ timeout: WAIT_MS });
    }, {
      seed: seed([
        ['First', 'first body <b>text</b>'],
        ['Second', 'second body'],
      ], { spaced: true }),
    }));

  test('prompt text is shown as text, never as markup', () =>
    withLibrary(env, async ({ page }) => {
      await expectTitles(page, ['<img src=x onerror="window.__hit=1">']);
      assert.equal(await page.locator('.library-list img').count(), 0);
      assert.equal(await page.evaluate(() => window.__hit), undefined);
      assert.deepEqual(await listedTitles(page), ['<img src=x onerror="window.__hit=1">']);
    }, { seed: seed([['<img src=x onerror="window.__hit=1">', '<script>1</script>']]) }));

  test('a change made outside the app is listed and counted once the shell says the library changed', () =>
    withLibrary(env, async ({ page, harness }) => {
      await expectTitles(page, ['Beta', 'Alpha']);
      await harness.advanceClock(1);
      // Written without the page's knowledge, as a command on the same library does.
      await invokeIn(page, 'store.create_prompt', { title: 'From a command', body: 'added outside', collection_id: null });
      await harness.emit('library-changed', null);
      await expectTitles(page, ['From a command', 'Beta', 'Alpha']);
      await expectText(navItem(page, 'All Prompts').locator('.library-collection-count'), '3');
      await expectText(page.locator('.library-titlebar-count'), '3 prompts');
    }, { seed: seed([['Alpha', 'a'], ['Beta', 'b']], { spaced: true }) }));
});
