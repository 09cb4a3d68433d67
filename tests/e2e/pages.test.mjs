// The built pages in Chromium against the harness: each window's page loads,
// calls reach the store and come back, events reach every page.
import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { eventually, launchBrowser, openPage, startHarness, testWithin } from './harness.mjs';

const TEST_TIMEOUT_MS = 60_000;
const test = testWithin(TEST_TIMEOUT_MS);
let harness;
let browser;

before(async () => {
  harness = await startHarness();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

// Each test gets its own context, so its pages and their event streams end with it.
async function withContext(run) {
  const context = await browser.newContext();
  try {
    return await run(context);
  } finally {
    await context.close();
  }
}

const findCall = (calls, cmd) => () => calls.find((call) => call.cmd === cmd);

describe('pages', () => {
  const pages = [
    { path: '/index.html?label=main', label: 'main', title: 'Corvella', root: '.library', background: [250, 250, 250, 255] },
    { path: '/index.html?label=popover', label: 'popover', title: 'Corvella', root: '.tray', background: [0, 0, 0, 0] },
    { path: '/settings.html', label: 'settings', title: 'Settings - Corvella', root: '.settings' },
    { path: '/spotlight.html', label: 'spotlight', title: 'Prompt Search', root: '.spotlight' },
  ];

  for (const { path, label, title, root, background } of pages) {
    test(`${path} loads as the ${label} window's page`, () =>
      withContext(async (context) => {
        const { page, calls } = await openPage(context, harness.url + path);
        await page.locator(root).waitFor();
        assert.equal(await page.title(), title);
        assert.equal(await page.locator('.app-loading').count(), 0);
        assert.equal(await page.evaluate(() => window.__corvella.label), label);
        if (background) {
          const [red, green, blue, alpha] = background;
          const call = await eventually(findCall(calls, 'window.set_background_color'), 'the background colour call');
          assert.deepEqual(call.args, { red, green, blue, alpha });
        }
      }));
  }

  test('a close request hides the library window', () =>
    withContext(async (context) => {
      const { page, calls } = await openPage(context, `${harness.url}/index.html?label=main`);
      // The handler is installed together with the background call.
      await eventually(findCall(calls, 'window.set_background_color'), 'the library window set-up');
      await page.evaluate(() => window.__corvella.eventsReady());
      await harness.emit('close-requested', null);
      const hide = await eventually(findCall(calls, 'window.hide'), 'the hide call');
      assert.deepEqual(hide.args, {});
    }));
});

describe('bridge', () => {
  test('a prompt created through the store is listed back', () =>
    withContext(async (context) => {
      const { page } = await openPage(context, `${harness.url}/index.html?label=main`);
      const result = await page.evaluate(async () => {
        const { invoke } = window.__corvella;
        const id = await invoke('store.create_prompt', { title: 'Round trip', body: 'Body of the round trip', collection_id: null });
        const listed = await invoke('store.list_prompts', { search: 'of the round', collection_id: null, tag_ids: null });
        return { id, listed };
      });

      assert.equal(typeof result.id, 'number');
      assert.equal(result.listed.length, 1);
      const [prompt] = result.listed;
      assert.deepEqual(
        { ...prompt, created_at: undefined, updated_at: undefined },
        { id: result.id, title: 'Round trip', body: 'Body of the round trip', collection_id: null,
          last_copied_at: null, created_at: undefined, updated_at: undefined },
      );
      assert.match(prompt.created_at, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    }));

  test('a rejected call reaches the page as an error naming the command', () =>
    withContext(async (context) => {
      const { page } = await openPage(context, `${harness.url}/spotlight.html`);
      const message = await page.evaluate(() =>
        window.__corvella.invoke('toggle_spotlight').then(() => 'resolved', (error) => error.message));
      assert.match(message, /toggle_spotlight/);
    }));

  test('an event reaches every open page', () =>
    withContext(async (context) => {
      const paths = ['/index.html?label=main', '/index.html?label=popover', '/settings.html', '/spotlight.html'];
      const pages = [];
      for (const path of paths) {
        const { page } = await openPage(context, harness.url + path);
        await page.evaluate(async () => {
          window.__received = [];
          await window.__corvella.listen('e2e-ping', (payload) => window.__received.push(payload));
          await window.__corvella.eventsReady();
        });
        pages.push(page);
      }

      await harness.emit('e2e-ping', { n: 7 });

      for (const page of pages) {
        await page.waitForFunction(() => window.__received.length > 0);
        assert.deepEqual(await page.evaluate(() => window.__received), [{ n: 7 }], page.url());
      }
    }));
});
