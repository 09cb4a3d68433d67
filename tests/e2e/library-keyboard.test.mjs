// The library page as a desktop page, not a web page: no web-view menu or
// dialog, Escape closing every pop-up, the arrow keys moving the selection,
// one Tab stop for the list, and the new-prompt form's Create and focus.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { eventually, testWithin } from './harness.mjs';
import { storeIdle } from './window-helpers.mjs';
import { TEST_TIMEOUT_MS, WAIT_MS, expectText, expectTitles, invokeIn, navItem, row, useLibraryHarness, withLibrary } from './library-helpers.mjs';

const env = useLibraryHarness();

const activeClass = (page) => page.evaluate(() => document.activeElement?.className ?? '');

const test = testWithin(TEST_TIMEOUT_MS);

describe('library keyboard and pop-ups', () => {
  test('a right click shows no web-view menu, except in text fields', () =>
    withLibrary(env, async ({ page }) => {
      await page.evaluate(() => {
        window.__menus = [];
        window.addEventListener('contextmenu', (event) => window.__menus.push(event.defaultPrevented));
      });
      await page.locator('.library-detail-pane').click({ button: 'right', position: { x: 200, y: 300 } });
      await page.locator('.library-sidebar-footer').click({ button: 'right', position: { x: 5, y: 5 } });
      await page.locator('.library-search').click({ button: 'right' });
      assert.deepEqual(await page.evaluate(() => window.__menus), [true, true, false]);
    }));

  test('Escape closes the sort pop-up, the "Delete collection?" dialog and a menu the moment it opens; Rename opens focused', () =>
    withLibrary(env, async ({ page }) => {
      await page.locator('.library-toolbar-sort').click();
      await page.locator('.library-sort-filter-popup').waitFor({ timeout: WAIT_MS });
      await page.keyboard.press('Escape');
      await page.locator('.library-sort-filter-popup').waitFor({ state: 'detached', timeout: WAIT_MS });

      await navItem(page, 'Work').click({ button: 'right' });
      await page.locator('.library-context-menu-item.danger', { hasText: 'Delete' }).click();
      await page.locator('.library-modal-title', { hasText: 'Delete collection?' }).waitFor({ timeout: WAIT_MS });
      await page.keyboard.press('Escape');
      await page.locator('.library-modal').waitFor({ state: 'detached', timeout: WAIT_MS });
      assert.deepEqual((await invokeIn(page, 'store.list_collections')).map((c) => c.name), ['Work']);

      // The menu is opened and Escape pressed in one go, before the browser paints.
      const menu = await page.evaluate(async () => {
        const settle = async () => { for (let i = 0; i < 20; i++) await Promise.resolve(); };
        const item = [...document.querySelectorAll('.library-collection-item')].find((e) => e.textContent.includes('Work'));
        item.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 60, clientY: 200 }));
        await settle();
        const opened = document.querySelector('.library-context-menu') !== null;
        document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
        await settle();
        return { opened, closed: document.querySelector('.library-context-menu') === null };
      });
      assert.deepEqual(menu, { opened: true, closed: true });

      // Rename: the field has the focus as soon as it is drawn, so the first key lands in it.
      const focused = await page.evaluate(async () => {
        const settle = async () => { for (let i = 0; i < 20; i++) await Promise.resolve(); };
        const item = [...document.querySelectorAll('.library-collection-item')].find((e) => e.textContent.includes('Work'));
        item.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 60, clientY: 200 }));
        await settle();
        [...document.querySelectorAll('.library-context-menu-item')].find((e) => e.textContent === 'Rename').click();
        await settle();
        return document.activeElement?.className;
      });
      assert.equal(focused, 'library-collection-rename-input');
      await page.keyboard.press('Escape');
      await page.locator('.library-collection-rename-input').waitFor({ state: 'detached', timeout: WAIT_MS });
    }, {
      seed: async () => window.__corvella.invoke('store.create_collection', { name: 'Work' }),
    }));

  test('the arrow keys move the selection and open the prompt; the list is one Tab stop and scrolls to the selection', () =>
    withLibrary(env, async ({ page, seeded: ids }) => {
      // The list shows the store's order (newest first); only the rows in sight are drawn.
      const stored = await invokeIn(page, 'store.list_prompts', { search: null, collection_id: null, tag_ids: null });
      const titles = stored.map((p) => p.title);
      await row(page, titles[0]).waitFor({ timeout: WAIT_MS });
      assert.equal(await page.locator('.library-prompts-section [tabindex="0"]').count(), 1, 'one Tab stop before any selection');

      await row(page, titles[0]).click();
      const detailTitle = page.locator('.library-detail-title-editable');
      await page.waitForFunction((t) => document.querySelector('.library-detail-title-editable')?.value === t, titles[0]);
      for (let i = 1; i <= 20; i++) await page.keyboard.press('ArrowDown');
      await page.waitForFunction((t) => document.querySelector('.library-detail-title-editable')?.value === t, titles[20], { timeout: WAIT_MS });
      await expectText(page.locator('.library-item.active .library-item-title'), titles[20]);
      assert.equal(await page.evaluate(() => document.activeElement?.querySelector('.library-item-title')?.textContent), titles[20]);
      // The selected row is in sight.
      const inSight = await page.evaluate(() => {
        const section = document.querySelector('.library-prompts-section').getBoundingClientRect();
        const active = document.querySelector('.library-item.active').getBoundingClientRect();
        return active.top >= section.top && active.bottom <= section.bottom;
      });
      assert.equal(inSight, true);
      await page.keyboard.press('ArrowUp');
      await page.waitForFunction((t) => document.querySelector('.library-detail-title-editable')?.value === t, titles[19], { timeout: WAIT_MS });
      assert.equal(await detailTitle.inputValue(), titles[19]);

      // One Tab stop: the selected row; Tab leaves the list, Shift+Tab comes back to it.
      assert.equal(await page.locator('.library-prompts-section [tabindex="0"]').count(), 1);
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement?.closest('.library-prompts-section') === null), true);
      await page.keyboard.press('Shift+Tab');
      assert.equal(await page.evaluate(() => document.activeElement?.querySelector('.library-item-title')?.textContent), titles[19]);
      // The row's copy control is one step to the right.
      await page.keyboard.press('ArrowRight');
      assert.match(await activeClass(page), /library-item-copy/);
      await page.keyboard.press('ArrowLeft');
      assert.match(await activeClass(page), /library-item\b/);
      assert.equal(ids.length, 25);
    }, {
      viewport: { width: 1100, height: 600 },
      seed: async () => {
        const { invoke } = window.__corvella;
        const ids = [];
        for (let i = 1; i <= 25; i++) ids.push(await invoke('store.create_prompt', { title: `P ${String(i).padStart(2, '0')}`, body: `body ${i}`, collection_id: null }));
        return ids;
      },
    }));

  test('New Prompt puts the caret in the title; Create runs once however often it is pressed; a blank title says why', () =>
    withLibrary(env, async ({ page, calls, harness }) => {
      await page.locator('.library-toolbar-add').click();
      assert.equal(await activeClass(page), 'library-edit-title');
      // From the shell as well, over a form already open.
      await page.locator('.library-edit-body').click();
      await harness.emit('open-new-prompt', null);
      await eventually(async () => ((await activeClass(page)) === 'library-edit-title' ? true : undefined), 'the title focused');

      const create = page.locator('.library-btn.primary', { hasText: 'Create' });
      await create.click();
      await expectText(page.locator('.library-form-error'), 'Enter a title to create the prompt.');
      assert.equal(await activeClass(page), 'library-edit-title');
      await page.keyboard.type('Once');
      assert.equal(await page.locator('.library-form-error').count(), 0, 'typing a title clears the reason');

      await create.dblclick();
      await page.locator('.library-detail-title-editable').waitFor({ timeout: WAIT_MS });
      await expectTitles(page, ['Once']);

      await page.locator('.library-toolbar-add').click();
      await page.keyboard.type('Twice');
      await create.focus();
      // Leaving Once's detail view saved it: Twice must come a second later to be listed first.
      await storeIdle(page);
      await harness.advanceClock(1);
      await Promise.all([page.keyboard.press('Enter'), page.keyboard.press('Enter'), page.keyboard.press('Enter')]);
      await page.locator('.library-detail-title-editable').waitFor({ timeout: WAIT_MS });
      await expectTitles(page, ['Twice', 'Once']);
      assert.equal(calls.filter((c) => c.cmd === 'store.create_prompt').length, 2);
    }));
});
