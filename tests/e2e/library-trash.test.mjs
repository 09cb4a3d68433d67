// Moving prompts to Recently Deleted, the undo toast, and the trash view.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { testWithin } from './harness.mjs';
import { TEST_TIMEOUT_MS, WAIT_MS, expectText, expectTitles, invokeIn, navItem, row, useLibraryHarness, withLibrary } from './library-helpers.mjs';

const test = testWithin(TEST_TIMEOUT_MS);

const env = useLibraryHarness();

const seedThree = async () => {
  const { invoke } = window.__corvella;
  const ids = {};
  for (const title of ['One', 'Two', 'Three']) {
    await window.__test.advanceClock(1);
    ids[title] = await invoke('store.create_prompt', { title, body: `${title} body`, collection_id: null });
  }
  return ids;
};

const toast = (page) => page.locator('.library-toast');

describe('library trash', () => {
  test('Delete shows the toast; two trashes leave one toast naming the second; Undo restores only that one', () =>
    withLibrary(env, async ({ page }) => {
      await expectTitles(page, ['Three', 'Two', 'One']);
      await row(page, 'Two').click();
      await page.locator('.library-btn.danger', { hasText: 'Delete' }).click();
      await expectTitles(page, ['Three', 'One']);
      await page.getByText('Select a prompt').waitFor({ timeout: WAIT_MS });
      assert.equal(await toast(page).locator('.library-toast-message').textContent(), '"Two" moved to Recently Deleted');

      // The second one through the context menu.
      await row(page, 'One').click({ button: 'right' });
      await page.locator('.library-context-menu-item.danger', { hasText: 'Delete' }).click();
      await expectTitles(page, ['Three']);
      await page.waitForFunction(() => document.querySelectorAll('.library-toast').length === 1 &&
        document.querySelector('.library-toast-message').textContent === '"One" moved to Recently Deleted');
      await expectText(navItem(page, 'Recently Deleted').locator('.library-collection-count'), '2');

      await toast(page).locator('.library-toast-undo').click();
      await toast(page).waitFor({ state: 'detached', timeout: WAIT_MS });
      await page.waitForFunction(() => [...document.querySelectorAll('.library-item-title')].map((e) => e.textContent).sort().join() === 'One,Three');
      await expectText(page.locator('.library-titlebar-count'), '2 prompts');
      await expectText(navItem(page, 'Recently Deleted').locator('.library-collection-count'), '1');
    }, { seed: seedThree }));

  test('the toast hides by itself after six seconds, or with its close button', () =>
    withLibrary(env, async ({ page }) => {
      await row(page, 'One').click({ button: 'right' });
      // Taken before the press, so it cannot be later than the toast's start.
      const pressedAt = Date.now();
      await page.locator('.library-context-menu-item.danger').click();
      await toast(page).waitFor({ timeout: WAIT_MS });
      await toast(page).waitFor({ state: 'detached', timeout: 20_000 });
      assert.ok(Date.now() - pressedAt >= 6_000, 'the toast stayed for its six seconds');

      await row(page, 'Two').click({ button: 'right' });
      await page.locator('.library-context-menu-item.danger').click();
      await toast(page).locator('.library-toast-close').click();
      await toast(page).waitFor({ state: 'detached', timeout: WAIT_MS });
    }, { seed: seedThree }));

  test('Recently Deleted: empty toolbar, no context menu, restore, and delete permanently after the confirmation', () =>
    withLibrary(env, async ({ page, seeded: ids }) => {
      await navItem(page, 'Recently Deleted').click();
      await expectTitles(page, ['Two', 'One']);
      assert.equal(await page.locator('.library-list-toolbar > *').count(), 0);
      await expectText(page.locator('.library-titlebar-count'), '2 prompts');

      await row(page, 'Two').click({ button: 'right' });
      assert.equal(await page.locator('.library-context-menu').count(), 0);

      // The question is the page's own: a browser dialog would carry the page's address as its title.
      const browserDialogs = [];
      page.on('dialog', (dialog) => {
        browserDialogs.push(dialog.message());
        void dialog.dismiss();
      });
      const question = page.locator('.library-confirm');
      const deleteForever = page.locator('.library-btn.danger', { hasText: 'Delete permanently' });
      await row(page, 'Two').click();
      // Declined twice, by Cancel and by Escape: the prompt stays in the trash.
      for (const decline of [() => question.locator('.library-btn', { hasText: 'Cancel' }).click(), () => page.keyboard.press('Escape')]) {
        await deleteForever.click();
        await expectText(question.locator('.library-modal-body'), 'Permanently delete this prompt? This cannot be undone.');
        await decline();
        await question.waitFor({ state: 'detached', timeout: WAIT_MS });
        await expectTitles(page, ['Two', 'One']);
        assert.equal(await page.locator('.library-detail-title-editable').inputValue(), 'Two');
      }

      await deleteForever.click();
      await question.locator('.library-btn.danger', { hasText: 'OK' }).click();
      await expectTitles(page, ['One']);
      assert.equal(await invokeIn(page, 'store.get_prompt', { id: ids.Two }), null);
      assert.deepEqual(browserDialogs, []);

      await row(page, 'One').click();
      await page.locator('.library-btn.primary', { hasText: 'Restore' }).click();
      await expectTitles(page, []);
      await navItem(page, 'All Prompts').click();
      await expectTitles(page, ['One', 'Three']);
    }, {
      seed: async () => {
        const { invoke } = window.__corvella;
        const ids = {};
        for (const title of ['One', 'Two', 'Three']) {
          ids[title] = await invoke('store.create_prompt', { title, body: '', collection_id: null });
        }
        await invoke('store.trash_prompt', { id: ids.One });
        await window.__test.advanceClock(1);
        await invoke('store.trash_prompt', { id: ids.Two });
        return ids;
      },
    }));
});
