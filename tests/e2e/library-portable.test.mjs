// Import and export from the library window: the footer's menu and the
// collection menu, through the (test-answered) file dialog, and what the
// page tells afterwards.
import assert from 'node:assert/strict';
import { mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe } from 'node:test';
import { testWithin } from './harness.mjs';
import { TEST_TIMEOUT_MS, WAIT_MS, expectText, expectTitles, invokeIn, navItem, useLibraryHarness, withLibrary } from './library-helpers.mjs';

const test = testWithin(TEST_TIMEOUT_MS);

const env = useLibraryHarness();
let folder;
before(async () => {
  folder = await mkdtemp(join(tmpdir(), 'corvella-portable-'));
});
after(async () => {
  await rm(folder, { recursive: true, force: true });
});

/** What the next file dialog answers; no paths is a cancel. */
async function answerDialog(harness, paths) {
  const response = await fetch(`${harness.url}/test/paths`, { method: 'POST', body: JSON.stringify({ paths }) });
  assert.equal(response.status, 200, await response.text());
}

async function chooseFromFooter(page, item) {
  await page.locator('.library-sidebar-portable-btn').click();
  await page.locator('.library-context-menu-item', { hasText: item }).click();
}

const seed = async () => {
  const { invoke } = window.__corvella;
  const work = await invoke('store.create_collection', { name: 'Work' });
  const first = await invoke('store.create_prompt', { title: 'Standup', body: 'Yesterday, today, blockers', collection_id: work });
  const tag = await invoke('store.get_or_create_tag', { name: 'daily' });
  await invoke('store.add_tag_to_prompt', { prompt_id: first, tag_id: tag });
  await invoke('store.create_prompt', { title: 'Haiku', body: 'Five, seven, five', collection_id: null });
};

describe('library import and export', () => {
  test('the library exported as JSON comes back as matches; new and unreadable files are told apart', () =>
    withLibrary(
      env,
      async ({ page, harness }) => {
        const document = join(folder, 'library.json');
        await answerDialog(harness, [document]);
        await chooseFromFooter(page, 'Export as JSON…');
        const modal = page.locator('.library-portable-report');
        await expectText(modal.locator('.library-modal-title'), 'Export finished');
        await expectText(modal.locator('.library-export-result'), `2 prompts exported to ${document}`);
        const exported = JSON.parse(await readFile(document, 'utf8'));
        assert.deepEqual(exported.prompts.map((p) => p.title).sort(), ['Haiku', 'Standup']);
        await modal.locator('button', { hasText: 'Done' }).click();
        await modal.waitFor({ state: 'detached', timeout: WAIT_MS });

        // A cancelled dialog changes nothing and shows nothing.
        await answerDialog(harness, []);
        await chooseFromFooter(page, 'Import…');
        await page.locator('.library-context-menu').waitFor({ state: 'detached', timeout: WAIT_MS });
        assert.equal(await modal.count(), 0);

        const note = join(folder, 'Retro.md');
        await writeFile(note, '---\ntitle: Retro\ntags: [team]\n---\nWhat went well?\n');
        const broken = join(folder, 'broken.json');
        await writeFile(broken, '{"format": "corvella-library", ');
        await answerDialog(harness, [document, note, broken]);
        await chooseFromFooter(page, 'Import…');
        await expectText(modal.locator('.library-modal-title'), 'Import finished');
        await expectText(modal.locator('.library-import-counts'), '1 prompt added, 2 already in the library, 1 file skipped');
        await expectText(modal.locator('.library-import-skipped-file'), broken);
        await modal.locator('button', { hasText: 'Done' }).click();
        // The list shows the new prompt without a reload.
        await expectTitles(page, ['Retro', 'Haiku', 'Standup']);
        const retro = (await invokeIn(page, 'store.list_prompts', { search: 'Retro', collection_id: null, tag_ids: null }))[0];
        assert.equal(retro.body, 'What went well?\n');
        const tags = await invokeIn(page, 'store.list_prompt_tags', { prompt_id: retro.id });
        assert.deepEqual(tags.map((t) => t.name), ['team']);
      },
      { seed },
    ));

  test('a collection exports as a folder of Markdown files', () =>
    withLibrary(
      env,
      async ({ page, harness }) => {
        const target = join(folder, 'work-notes');
        await answerDialog(harness, [target]);
        await navItem(page, 'Work').click({ button: 'right' });
        await page.locator('.library-context-menu-item', { hasText: 'Export as Markdown…' }).click();
        const modal = page.locator('.library-portable-report');
        await expectText(modal.locator('.library-export-result'), `1 prompt exported to ${target}`);
        const files = await readdir(target);
        assert.deepEqual(files, ['Standup.md']);
        const text = await readFile(join(target, 'Standup.md'), 'utf8');
        assert.match(text, /^---\ntitle: "Standup"\ntags: \["daily"\]\ncollection: "Work"\n[\s\S]*\n---\n/);
        assert.ok(text.endsWith('Yesterday, today, blockers'), text);
      },
      { seed },
    ));
});
