// The sidebar: collections and their dialogs, the Move to submenu, collapsing,
// the theme, and the window's own controls.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { eventually, testWithin } from './harness.mjs';
import { TEST_TIMEOUT_MS, WAIT_MS, expectText, expectTitles, invokeIn, navItem, row, useLibraryHarness, withLibrary } from './library-helpers.mjs';

const test = testWithin(TEST_TIMEOUT_MS);

const env = useLibraryHarness();

const dialog = (page) => page.locator('.library-modal');

describe('library sidebar', () => {
  test('a collection created from the dialog becomes the view, also from Recently Deleted; a blank rename stores "New collection"', () =>
    withLibrary(env, async ({ page }) => {
      assert.equal(await page.locator('.library-collections-label-btn').count(), 0, 'no header without collections');
      await navItem(page, 'Recently Deleted').click();
      await page.locator('.library-new-collection').click();
      const input = page.locator('.library-modal-input');
      await input.waitFor({ timeout: WAIT_MS });
      assert.equal(await page.evaluate(() => document.activeElement?.className), 'library-modal-input');
      await input.fill('  Letters  ');
      await input.press('Enter');
      await dialog(page).waitFor({ state: 'detached', timeout: WAIT_MS });
      await navItem(page, 'Letters').and(page.locator('.active')).waitFor({ timeout: WAIT_MS });
      await expectText(page.locator('.library-titlebar-count'), '0 prompts');
      assert.equal(await page.locator('.library-toolbar-add').count(), 1, 'the trash view was left');

      // Cancel and Escape create nothing.
      await page.locator('.library-new-collection').click();
      await page.locator('.library-modal-input').press('Escape');
      await dialog(page).waitFor({ state: 'detached', timeout: WAIT_MS });

      await navItem(page, 'Letters').click({ button: 'right' });
      await page.locator('.library-context-menu-item', { hasText: 'Rename' }).click();
      const rename = page.locator('.library-collection-rename-input');
      await rename.waitFor({ timeout: WAIT_MS });
      // The field opens focused with its whole text selected.
      assert.deepEqual(await page.evaluate(() => {
        const field = document.activeElement;
        return [field.className, field.value.slice(field.selectionStart, field.selectionEnd)];
      }), ['library-collection-rename-input', 'Letters']);
      await rename.fill('   ');
      await rename.press('Enter');
      await navItem(page, 'New collection').waitFor({ timeout: WAIT_MS });
      const collections = await invokeIn(page, 'store.list_collections');
      assert.deepEqual(collections.map((c) => c.name), ['New collection']);

      // Folding hides the items; the header comes back in the same state.
      await page.locator('.library-collections-label-btn').click();
      assert.equal(await page.locator('.library-collections-label-btn').getAttribute('aria-expanded'), 'false');
      assert.equal(await navItem(page, 'New collection').count(), 0);
    }));

  test('deleting a collection moves its prompts to the trash and shows All Prompts', () =>
    withLibrary(env, async ({ page }) => {
      await navItem(page, 'Work').click();
      await expectTitles(page, ['W2', 'W1']);
      await navItem(page, 'Work').click({ button: 'right' });
      await page.locator('.library-context-menu-item.danger', { hasText: 'Delete' }).click();
      assert.deepEqual(await dialog(page).locator('.library-modal-body').allTextContents(), [
        'Deleting this collection will also delete 2 prompts.',
        '\u201cWork\u201d',
      ]);
      await dialog(page).locator('.library-btn', { hasText: 'Cancel' }).click();
      await dialog(page).waitFor({ state: 'detached', timeout: WAIT_MS });

      await navItem(page, 'Work').click({ button: 'right' });
      await page.locator('.library-context-menu-item.danger', { hasText: 'Delete' }).click();
      await dialog(page).locator('.library-btn.danger', { hasText: 'Delete' }).click();
      await dialog(page).waitFor({ state: 'detached', timeout: WAIT_MS });
      await navItem(page, 'All Prompts').and(page.locator('.active')).waitFor({ timeout: WAIT_MS });
      await expectTitles(page, ['Loose']);
      await expectText(navItem(page, 'Recently Deleted').locator('.library-collection-count'), '2');
      assert.equal(await page.locator('.library-collections-label-btn').count(), 0);
    }, {
      seed: async () => {
        const { invoke } = window.__corvella;
        const work = await invoke('store.create_collection', { name: 'Work' });
        await invoke('store.create_prompt', { title: 'Loose', body: '', collection_id: null });
        await invoke('store.create_prompt', { title: 'W1', body: '', collection_id: work });
        await window.__test.advanceClock(1);
        await invoke('store.create_prompt', { title: 'W2', body: '', collection_id: work });
      },
    }));

  test('Move to files the prompt in a collection, "No collection" first; Escape closes a menu', () =>
    withLibrary(env, async ({ page, seeded }) => {
      await row(page, 'Draft').click();
      await row(page, 'Draft').click({ button: 'right' });
      await page.locator('.library-context-menu-submenu-trigger').hover();
      const entries = page.locator('.library-context-menu-submenu .library-context-menu-item');
      await page.locator('.library-context-menu-submenu').waitFor({ state: 'visible', timeout: WAIT_MS });
      assert.deepEqual(await entries.allTextContents(), ['No collection', 'Alpha', 'Beta']);
      await entries.filter({ hasText: 'Beta' }).click();
      await page.locator('.library-context-menu').waitFor({ state: 'detached', timeout: WAIT_MS });
      await row(page, 'Draft').locator('.library-item-sublabel', { hasText: 'Beta' }).waitFor({ timeout: WAIT_MS });
      await expectText(navItem(page, 'Beta').locator('.library-collection-count'), '1');

      // The detail view's next save keeps the new collection.
      const title = page.locator('.library-detail-title-editable');
      await title.click();
      await title.press('Enter');
      await page.waitForFunction(() => document.activeElement?.className !== 'library-detail-title-editable');
      await eventually(async () => {
        const stored = await invokeIn(page, 'store.get_prompt', { id: seeded.draft });
        return stored.collection_id === seeded.beta ? true : undefined;
      }, 'the save keeping the new collection', WAIT_MS);

      await row(page, 'Draft').click({ button: 'right' });
      await page.locator('.library-context-menu').waitFor({ timeout: WAIT_MS });
      await page.keyboard.press('Escape');
      await page.locator('.library-context-menu').waitFor({ state: 'detached', timeout: WAIT_MS });
    }, {
      seed: async () => {
        const { invoke } = window.__corvella;
        const beta = await invoke('store.create_collection', { name: 'Beta' });
        await invoke('store.create_collection', { name: 'Alpha' });
        const draft = await invoke('store.create_prompt', { title: 'Draft', body: 'x', collection_id: null });
        return { beta, draft };
      },
    }));

  test('collapsing the sidebar moves its buttons to the list pane', () =>
    withLibrary(env, async ({ page }) => {
      await page.locator('.library-sidebar-collapse-btn[aria-label="Collapse sidebar"]').click();
      // Collapsed, the sidebar is 0 px wide: hidden once its width transition ends.
      await page.locator('.library-sidebar.collapsed').waitFor({ state: 'attached', timeout: WAIT_MS });
      assert.equal(await page.locator('.library-titlebar').count(), 0);
      const footer = page.locator('.library-list-pane-footer');
      await footer.locator('.library-sidebar-theme-btn').waitFor({ timeout: WAIT_MS });
      assert.equal(await page.locator('.library-list-pane.sidebar-collapsed').count(), 1);
      await footer.locator('.library-sidebar-collapse-btn[aria-label="Expand sidebar"]').click();
      await page.locator('.library-titlebar').waitFor({ timeout: WAIT_MS });
      assert.equal(await footer.count(), 0);
    }));

  test('the window buttons and a press on a drag region reach the window', () =>
    withLibrary(env, async ({ page, calls }) => {
      const sent = (cmd) => calls.filter((call) => call.cmd === cmd).length;
      for (const [label, cmd] of [['Minimize', 'window.minimize'], ['Maximize', 'window.toggle_maximize'], ['Close', 'window.close']]) {
        await page.locator(`.library-window-btn[aria-label="${label}"]`).click();
        await eventually(() => (sent(cmd) > 0 ? true : undefined), cmd);
      }
      // The search keeps the focus through a press on the list section's own background.
      await page.locator('.library-search').focus();
      await page.locator('.library-prompts-section').click({ position: { x: 150, y: 300 } });
      await eventually(() => (sent('window.start_dragging') > 0 ? true : undefined), 'a window drag');
      assert.equal(await page.evaluate(() => document.activeElement?.className), 'library-search');
    }));

  test('the theme toggle is stored and applied on the next load before the page script runs', () =>
    withLibrary(env, async ({ page }) => {
      const theme = () => page.evaluate(() => [document.documentElement.dataset.theme, document.querySelector('.library')?.dataset.theme]);
      assert.deepEqual(await theme(), ['light', 'light']);
      // The desktop's theme is shown, not stored: only the user's choice is.
      assert.equal(await page.evaluate(() => localStorage.getItem('lumenark-theme')), null);
      await page.locator('.library-sidebar-theme-btn[aria-label="Switch to dark mode"]').click();
      assert.deepEqual(await theme(), ['dark', 'dark']);
      assert.equal(await page.evaluate(() => localStorage.getItem('lumenark-theme')), 'dark');
      await page.locator('.library-sidebar-theme-btn[aria-label="Switch to light mode"]').waitFor({ timeout: WAIT_MS });

      // With the page's script held back, only the head's rule can have set the theme.
      await page.route('**/assets/*.js', (route) => route.abort());
      await page.reload();
      await page.locator('.app-loading').waitFor({ timeout: WAIT_MS });
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
      assert.equal(await page.locator('.app-loading').evaluate((e) => getComputedStyle(e).backgroundColor), 'rgb(26, 26, 28)');
      await page.unroute('**/assets/*.js');

      // A stored value that is neither word is no choice: it goes, and the desktop's theme shows.
      await page.evaluate(() => localStorage.setItem('lumenark-theme', 'sepia'));
      await page.reload();
      await page.locator('.library').waitFor({ timeout: WAIT_MS });
      assert.equal(await page.evaluate(() => localStorage.getItem('lumenark-theme')), null);
      assert.deepEqual(await theme(), ['light', 'light']);
    }, { colorScheme: 'light' }));

  test('with no stored choice the theme follows the desktop, live; a choice wins', () =>
    withLibrary(env, async ({ page }) => {
      const theme = () => page.evaluate(() => [document.documentElement.dataset.theme, document.querySelector('.library')?.dataset.theme]);
      const desktop = (colorScheme) =>
        page.evaluate((scheme) => {
          window.__corvellaDesktop = { decorationLayout: 'appmenu:close', fontFamily: 'Cantarell', fontPixels: 14.67, colorScheme: scheme, accent: '#e01b24' };
          window.dispatchEvent(new Event('corvella-desktop-look'));
        }, colorScheme);
      assert.deepEqual(await theme(), ['light', 'light']);
      await desktop('dark');
      assert.deepEqual(await theme(), ['dark', 'dark']);
      assert.equal(await page.evaluate(() => localStorage.getItem('lumenark-theme')), null);
      // The layout and accent follow too.
      assert.deepEqual(await page.locator('.library-window-controls-fixed.end button').evaluateAll((b) => b.map((e) => e.getAttribute('aria-label'))), ['Close']);
      assert.equal(await page.locator('.library-window-controls-fixed.start').count(), 0);
      assert.equal(await page.locator('.library').evaluate((e) => getComputedStyle(e).getPropertyValue('--accent').trim()), '#e01b24');
      await desktop('light');
      assert.deepEqual(await theme(), ['light', 'light']);
      // The user's choice wins over a later change of the desktop.
      await page.locator('.library-sidebar-theme-btn[aria-label="Switch to dark mode"]').click();
      await desktop('light');
      assert.deepEqual(await theme(), ['dark', 'dark']);
    }, { colorScheme: 'light' }));
});
