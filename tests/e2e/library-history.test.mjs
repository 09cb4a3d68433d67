// The detail view's History: versions kept per stay on a prompt, the words
// changed since, and putting a version back.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { eventually, testWithin } from './harness.mjs';
import { TEST_TIMEOUT_MS, WAIT_MS, expectText, invokeIn, row, useLibraryHarness, withLibrary } from './library-helpers.mjs';

const test = testWithin(TEST_TIMEOUT_MS);

const env = useLibraryHarness();

const FIRST = 'Dear team, thanks for the quick reply.';
const SECOND = 'Dear team, thanks for the detailed reply.';
const THIRD = 'Dear team, many thanks for the detailed answer.';

/** Types the body and waits until the store holds it. */
async function typeBody(page, id, text) {
  await page.locator('.library-detail-body-editable').fill(text);
  await eventually(async () => ((await invokeIn(page, 'store.get_prompt', { id })).body === text ? true : undefined),
    `the body "${text}" stored`);
}

async function open(page, title) {
  await row(page, title).click();
  await page.waitForFunction((t) => document.querySelector('.library-detail-title-editable')?.value === t, title, {
    timeout: WAIT_MS,
  });
}

const items = (page) => page.locator('.library-history-item');
const texts = async (page, selector) => (await page.locator(selector).allTextContents()).map((t) => t.trim());

describe('library history', () => {
  test('two stays keep two versions; the differences show; a restore puts the first back and is kept too', () =>
    withLibrary(env, async ({ page, seeded }) => {
      const { letter } = seeded;
      await open(page, 'Letter');
      await typeBody(page, letter, SECOND);
      // Leaving the prompt ends the stay: coming back starts another.
      await open(page, 'Other');
      await open(page, 'Letter');
      await typeBody(page, letter, THIRD);

      const history = page.getByRole('button', { name: 'History' });
      await history.click();
      await page.waitForFunction(() => document.querySelectorAll('.library-history-item').length === 2, null, {
        timeout: WAIT_MS,
      });
      assert.match(await items(page).nth(0).textContent(), /^Version 2/);
      assert.match(await items(page).nth(1).textContent(), /^Version 1/);
      // The newest version against the text now.
      assert.deepEqual(await texts(page, '.library-history-diff .library-history-added'), ['many', 'answer']);
      assert.deepEqual(await texts(page, '.library-history-diff .library-history-removed'), ['reply']);

      await items(page).nth(1).click();
      await page.waitForFunction(
        () => [...document.querySelectorAll('.library-history-diff .library-history-removed')].some((e) => e.textContent.includes('quick')),
        null, { timeout: WAIT_MS });
      assert.match(await items(page).nth(1).textContent(), /3 words added, 2 removed$/);

      await page.getByRole('button', { name: 'Restore this version' }).click();
      await page.waitForFunction(() => document.querySelectorAll('.library-history-item').length === 3, null, {
        timeout: WAIT_MS,
      });
      assert.equal((await invokeIn(page, 'store.get_prompt', { id: letter })).body, FIRST);
      const versions = await invokeIn(page, 'store.list_versions', { prompt_id: letter });
      assert.deepEqual(versions.map((v) => [v.number, v.body, v.cause]), [
        [3, THIRD, 'restore'], [2, SECOND, 'typing'], [1, FIRST, 'typing'],
      ]);

      // Escape closes it; the editor shows the restored text and the keyboard is back on History.
      await page.keyboard.press('Escape');
      await page.locator('.library-history').waitFor({ state: 'detached', timeout: WAIT_MS });
      assert.equal(await page.locator('.library-detail-body-editable').inputValue(), FIRST);
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'History');
      assert.equal(await history.getAttribute('aria-expanded'), 'false');
    }, {
      seed: async () => {
        const { invoke } = window.__corvella;
        const other = await invoke('store.create_prompt', { title: 'Other', body: 'Elsewhere', collection_id: null });
        const letter = await invoke('store.create_prompt', {
          title: 'Letter', body: 'Dear team, thanks for the quick reply.', collection_id: null,
        });
        return { letter, other };
      },
    }));

  test('History is reached and used from the keyboard: a version is named and kept', () =>
    withLibrary(env, async ({ page, seeded }) => {
      const { letter } = seeded;
      await open(page, 'Letter');
      await typeBody(page, letter, SECOND);
      const history = page.getByRole('button', { name: 'History' });
      await history.focus();
      await page.keyboard.press('Enter');
      await items(page).first().waitFor({ timeout: WAIT_MS });
      await page.keyboard.press('Tab');
      // The Close button, then the first version.
      await page.keyboard.press('Tab');
      assert.match(await page.evaluate(() => document.activeElement?.textContent ?? ''), /^Version 1/);
      await page.getByRole('textbox', { name: 'Name of this version' }).fill('works best with long articles');
      await page.keyboard.press('Enter');
      await eventually(async () => {
        const [version] = await invokeIn(page, 'store.list_versions', { prompt_id: letter });
        return version?.mark === 'works best with long articles' ? true : undefined;
      }, 'the version named');
      await expectText(page.locator('.library-history-item-mark'), 'works best with long articles');
      await page.keyboard.press('Escape');
      await page.locator('.library-history').waitFor({ state: 'detached', timeout: WAIT_MS });
    }, {
      seed: async () => {
        const { invoke } = window.__corvella;
        const letter = await invoke('store.create_prompt', {
          title: 'Letter', body: 'Dear team, thanks for the quick reply.', collection_id: null,
        });
        return { letter };
      },
    }));
});
