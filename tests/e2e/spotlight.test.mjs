// The quick-search panel's page in Chromium against the harness: its key
// table, the rows it shows, and how it follows the shell's events.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { eventually, openPage, useHarnessAndBrowser } from './harness.mjs';
import { answered, countAnswers } from './window-helpers.mjs';

const TEST_TIMEOUT_MS = 60_000;
const env = useHarnessAndBrowser();

async function post(path, body) {
  const response = await fetch(`${env.harness.url}${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${path}: HTTP ${response.status} ${await response.text()}`);
  return response.json();
}

let nextId = 1;
async function invoke(cmd, args = {}, label = 'main') {
  const answer = await post(`/invoke?label=${label}`, { id: nextId++, cmd, args });
  if (!answer.ok) throw new Error(`${cmd}: ${answer.error}`);
  return answer.value;
}

const state = async () => (await fetch(`${env.harness.url}/test/state`)).json();

// Prompts whose titles share a token, created oldest first.
async function seed(token, count) {
  const prompts = [];
  for (let i = 1; i <= count; i++) {
    const title = `${token} ${i}`;
    const body = `Body of ${token} ${i}\nsecond line`;
    prompts.push({ id: await invoke('store.create_prompt', { title, body, collection_id: null }), title, body });
  }
  return prompts;
}

async function withPanel(run) {
  const context = await env.browser.newContext();
  try {
    await countAnswers(context);
    const { page, calls } = await openPage(context, `${env.harness.url}/spotlight.html`);
    await page.locator('.spotlight-search-input').waitFor();
    await page.evaluate(() => window.__corvella.eventsReady());
    return await run({ page, calls, input: page.locator('.spotlight-search-input') });
  } finally {
    await context.close();
  }
}

const rows = (page) => page.locator('.spotlight-result-item');
const titles = (page) => page.locator('.spotlight-result-title').allTextContents();
const activeTitle = (page) => page.locator('.spotlight-result-item.active .spotlight-result-title').textContent();
const callsNamed = (calls, cmd) => calls.filter((call) => call.cmd === cmd);

async function search(page, input, text, expectedRows) {
  await input.fill(text);
  await eventually(async () => ((await rows(page).count()) === expectedRows ? true : undefined), `${expectedRows} rows for "${text}"`);
}

describe('quick-search panel', () => {
  test('twelve matches show eight rows and the arrows stop at both ends', { timeout: TEST_TIMEOUT_MS }, () =>
    withPanel(async ({ page, calls, input }) => {
      await seed('twelvetok', 12);
      await search(page, input, 'twelvetok', 8);
      const shown = await titles(page);
      // The newest eight, newest first (ties of the update time go to the newer id), and only those travel.
      assert.deepEqual(shown, [12, 11, 10, 9, 8, 7, 6, 5].map((n) => `twelvetok ${n}`));
      assert.deepEqual(callsNamed(calls, 'store.list_prompts').map((call) => call.args.limit), [8, 8]);
      for (let i = 0; i < 10; i++) await page.keyboard.press('ArrowDown');
      assert.equal(await activeTitle(page), shown[7]);
      await page.keyboard.press('Control+9');
      for (let i = 0; i < 10; i++) await page.keyboard.press('ArrowUp');
      assert.equal(await activeTitle(page), shown[0]);
      await page.keyboard.press('Control+1');
      const paste = await eventually(() => callsNamed(calls, 'paste_to_active_app')[0], 'the paste');
      assert.match(paste.args.text, new RegExp(`^Body of ${shown[0]}\\n`));
      assert.equal(callsNamed(calls, 'paste_to_active_app').length, 1, 'Control+9 pasted nothing');
    }));

  test('the key table: Escape, Return, Ctrl+Return, Ctrl+number and Ctrl+N', { timeout: TEST_TIMEOUT_MS }, () =>
    withPanel(async ({ page, calls, input }) => {
      const [first, second] = await seed('keytok', 2);
      await search(page, input, 'keytok', 2);
      const order = await titles(page);
      const byTitle = Object.fromEntries([first, second].map((p) => [p.title, p]));

      await page.keyboard.press('Escape');
      await eventually(() => callsNamed(calls, 'hide_spotlight')[0], 'hide on Escape');

      await page.keyboard.press('Control+3');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      const paste = await eventually(() => callsNamed(calls, 'paste_to_active_app')[0], 'paste on Return');
      assert.deepEqual(paste.args, { text: byTitle[order[1]].body });
      assert.equal(callsNamed(calls, 'paste_to_active_app').length, 1, 'Control+3 with two rows pasted');
      await eventually(async () => ((await state()).clipboard === byTitle[order[1]].body ? true : undefined), 'the clipboard');

      const hidesBefore = callsNamed(calls, 'hide_spotlight').length;
      await page.keyboard.press('Control+Enter');
      const copy = await eventually(() => callsNamed(calls, 'clipboard.write_text')[0], 'copy on Ctrl+Return');
      assert.deepEqual(copy.args, { text: byTitle[order[1]].body });
      await eventually(() => (callsNamed(calls, 'hide_spotlight').length > hidesBefore ? true : undefined), 'hide after copy');
      assert.equal(callsNamed(calls, 'paste_to_active_app').length, 1, 'Ctrl+Return pasted');
      assert.equal(callsNamed(calls, 'store.mark_prompt_copied').length, 0);
      const listed = await invoke('store.list_prompts', { search: 'keytok', collection_id: null, tag_ids: null });
      assert.ok(listed.every((p) => p.last_copied_at === null), 'a copy time was stamped');

      await page.keyboard.press('Control+n');
      await eventually(() => callsNamed(calls, 'open_new_prompt')[0], 'open_new_prompt on Ctrl+N');
      await eventually(() => (callsNamed(calls, 'hide_spotlight').length > hidesBefore + 1 ? true : undefined), 'hide after Ctrl+N');
      const names = calls.map((c) => c.cmd);
      assert.ok(names.lastIndexOf('hide_spotlight') > names.indexOf('open_new_prompt'));
    }));

  test('typing resets the selection, the pointer selects, and no match says so', { timeout: TEST_TIMEOUT_MS }, () =>
    withPanel(async ({ page, calls, input }) => {
      await seed('typetok', 3);
      await search(page, input, 'typetok', 3);
      const order = await titles(page);
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowDown');
      assert.equal(await activeTitle(page), order[2]);
      await input.press('Space');
      await eventually(async () => ((await activeTitle(page)) === order[0] ? true : undefined), 'selection back on the first row');

      await rows(page).nth(1).hover();
      await eventually(async () => ((await activeTitle(page)) === order[1] ? true : undefined), 'the hovered row selected');

      await input.fill('typetok-nothing-matches');
      await page.locator('.spotlight-empty').waitFor();
      assert.equal(await page.locator('.spotlight-empty').textContent(), 'No prompts found');
      assert.equal(await rows(page).count(), 0);
      await page.keyboard.press('Enter');
      assert.equal(callsNamed(calls, 'paste_to_active_app').length, 0);
      assert.equal(await page.locator('.spotlight-kbd').first().textContent(), '↵');
      assert.deepEqual(await page.locator('.spotlight-footer .spotlight-kbd').allTextContents(), ['↵', 'Ctrl', '↵', 'Ctrl', 'N']);
    }));

  test('rows appearing under a resting pointer do not take the selection: Return pastes the row shown selected', { timeout: TEST_TIMEOUT_MS }, () =>
    withPanel(async ({ page, calls, input }) => {
      await seed('resttok', 3);
      await search(page, input, 'resttok', 3);
      const box = await rows(page).nth(1).boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      // The pointer comes to rest where the second row will be, while no row is there.
      await input.fill('resttok-nothing');
      await page.locator('.spotlight-empty').waitFor();
      await page.mouse.move(x, y);
      // Shown again: the full list comes back under the pointer, which reports moves in place.
      await env.harness.emit('spotlight-shown', null);
      await eventually(async () => ((await rows(page).count()) >= 3 ? true : undefined), 'the rows back');
      await page.mouse.move(x, y);
      await page.mouse.move(x, y);
      // The panel's own order with no search: the most used first (earlier tests pasted some).
      const [first] = await invoke('store.list_prompts', { search: null, collection_id: null, tag_ids: null, order: 'relevance' });
      assert.equal(await activeTitle(page), first.title);
      await input.press('Enter');
      await eventually(() => callsNamed(calls, 'paste_to_active_app')[0], 'the paste');
      assert.equal(callsNamed(calls, 'paste_to_active_app')[0].args.text, first.body);
      // Real movement onto a row selects it.
      await page.mouse.move(x, y + 6);
      assert.notEqual(await activeTitle(page), first.title);
    }));

  test('an answer for an older query is replaced by the newer one', { timeout: TEST_TIMEOUT_MS }, () =>
    withPanel(async ({ page, input }) => {
      await seed('oldtok', 2);
      await seed('newtok', 1);
      const isSlow = (request) => {
        const body = request.postDataJSON();
        return body?.cmd === 'store.list_prompts' && body.args.search === 'oldtok';
      };
      // The older query's answer is held until the newer one is shown.
      let release;
      const released = new Promise((resolve) => (release = resolve));
      // The pattern must allow the query string, or nothing is held.
      await page.route('**/invoke?*', async (route) => {
        if (isSlow(route.request())) await released;
        await route.continue();
      });
      const slowAnswer = page.waitForResponse((response) => isSlow(response.request()));
      await input.fill('oldtok');
      await search(page, input, 'newtok', 1);
      const listsBefore = await answered(page, 'store.list_prompts');
      release();
      await (await slowAnswer).finished();
      // The page has read the late answer (finished on the wire is not enough), then two frames render.
      await eventually(async () => ((await answered(page, 'store.list_prompts')) > listsBefore ? true : undefined), 'the late answer read');
      for (let frame = 0; frame < 2; frame++) {
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
      }
      assert.deepEqual(await titles(page), ['newtok 1']);
    }));

  test('the shortcut shows the panel, which starts a fresh search', { timeout: TEST_TIMEOUT_MS }, () =>
    withPanel(async ({ page, calls, input }) => {
      await seed('showtok', 2);
      await search(page, input, 'showtok', 2);
      await invoke('hide_spotlight', {}, 'spotlight');
      await post('/test/frontmost', { window: '0x4e00003' });
      const loadsBefore = callsNamed(calls, 'store.list_prompts').length;
      assert.deepEqual(await post('/test/shortcut', { state: 'pressed' }), { delivered: true });
      await eventually(async () => ((await input.inputValue()) === '' ? true : undefined), 'the query emptied');
      await eventually(() => (callsNamed(calls, 'store.list_prompts').length > loadsBefore ? true : undefined), 'a reload');
      const last = callsNamed(calls, 'store.list_prompts').at(-1);
      assert.equal(last.args.search, null);
      await eventually(async () => ((await page.evaluate(() => document.activeElement?.className)) === 'spotlight-search-input' ? true : undefined), 'the field focused');
      const shell = await state();
      assert.equal(shell.windows.spotlight.visible, true);
      assert.equal(shell.previous_app, '0x4e00003');
      await post('/test/shortcut', { state: 'pressed' });
      assert.equal((await state()).windows.spotlight.visible, false);
    }));

  // The app hides it in order with the shortcut's presses; a hide sent by the
  // page could land after the next showing and close it again.
  test('losing the focus hides the panel at once, without the page', { timeout: TEST_TIMEOUT_MS }, () =>
    withPanel(async ({ calls }) => {
      await post('/test/shortcut', { state: 'pressed' });
      assert.equal((await state()).windows.spotlight.visible, true);
      await post('/test/focus', { label: 'spotlight', focused: false });
      assert.equal((await state()).windows.spotlight.visible, false);
      // Events reach the page in order: once it reloads for a later one, it has
      // handled the focus loss.
      const loadsBefore = callsNamed(calls, 'store.list_prompts').length;
      await post('/test/emit', { event: 'library-changed' });
      await eventually(() => (callsNamed(calls, 'store.list_prompts').length > loadsBefore ? true : undefined), 'a reload');
      assert.deepEqual(callsNamed(calls, 'hide_spotlight'), []);
    }));

  test('a fuzzy search finds what was meant: its letters are marked, Return pastes it, and the pick comes first next time', { timeout: TEST_TIMEOUT_MS }, () =>
    withPanel(async ({ page, calls, input }) => {
      const meant = await invoke('store.create_prompt', { title: 'Fuzzyfollow-up <b>email</b>', body: 'Thanks for the meeting.', collection_id: null });
      // Newer, and only a fuzzy match for what follows.
      await invoke('store.create_prompt', { title: 'Fuzzyfindercatalogueslotwrap', body: 'x', collection_id: null });
      // Both hold the letters in order; the one with them closer together comes first, though older.
      await search(page, input, 'fuzzyfllw', 2);
      assert.deepEqual(await titles(page), ['Fuzzyfollow-up <b>email</b>', 'Fuzzyfindercatalogueslotwrap']);
      // The matched letters are drawn as marks; the title's own markup stays text.
      const marks = await page.locator('.spotlight-result-item').first().locator('.spotlight-result-title mark').allTextContents();
      assert.deepEqual(marks, ['Fuzzyf', 'll', 'w']);
      assert.equal(await page.locator('.spotlight-result-title b').count(), 0);
      await page.keyboard.press('Enter');
      const paste = await eventually(() => callsNamed(calls, 'paste_to_active_app')[0], 'the paste');
      assert.equal(paste.args.text, 'Thanks for the meeting.');
      const use = await eventually(() => callsNamed(calls, 'store.record_use')[0], 'the use recorded');
      assert.deepEqual(use.args, { id: meant, kind: 'paste', search: 'fuzzyfllw' });
      // The body around a match shows under the title, marked.
      await search(page, input, 'thanks for the meeting', 1);
      assert.deepEqual(await page.locator('.spotlight-result-snippet mark').allTextContents(), ['Thanks', 'for', 'the', 'meeting']);
      // Picked once for "fuzzyfllw": first for the start of that search too, over the newer prompt.
      await search(page, input, 'fuzzyf', 2);
      assert.deepEqual(await titles(page), ['Fuzzyfollow-up <b>email</b>', 'Fuzzyfindercatalogueslotwrap']);
    }));
});
