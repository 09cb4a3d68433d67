// The built pages in Chromium against the harness: each window's page loads,
// calls reach the store and come back, events reach every page.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { createServer } from 'node:http';
import { eventually, openPage, testWithin, useHarnessAndBrowser } from './harness.mjs';

const TEST_TIMEOUT_MS = 60_000;
const test = testWithin(TEST_TIMEOUT_MS);
const env = useHarnessAndBrowser();

// Each test gets its own context, so its pages and their event streams end with it.
async function withContext(run) {
  const context = await env.browser.newContext();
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
        const { page, calls } = await openPage(context, env.harness.url + path);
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

  // The app hides it in order with a later showing; a hide sent by the page
  // could land after the window was shown again and close it.
  test('a close request hides the library window at once, without the page', () =>
    withContext(async (context) => {
      const { page, calls } = await openPage(context, `${env.harness.url}/index.html?label=main`);
      await eventually(findCall(calls, 'window.set_background_color'), 'the library window set-up');
      await page.evaluate(() => window.__corvella.eventsReady());
      await env.harness.post('/invoke?label=main', { id: 1, cmd: 'open_main_window', args: {} });
      assert.equal((await env.harness.state()).windows.main.visible, true);
      await env.harness.post('/test/close', { label: 'main' });
      assert.equal((await env.harness.state()).windows.main.visible, false);
      // Events reach the page in order: once it answers a later one, it has seen the close.
      const loads = calls.filter((c) => c.cmd === 'store.list_prompt_rows').length;
      await env.harness.emit('library-changed', null);
      await eventually(() => (calls.filter((c) => c.cmd === 'store.list_prompt_rows').length > loads ? true : undefined), 'a reload');
      assert.deepEqual(calls.filter((c) => c.cmd === 'window.hide'), []);
    }));
});

describe('bridge', () => {
  test('a prompt created through the store is listed back', () =>
    withContext(async (context) => {
      const { page } = await openPage(context, `${env.harness.url}/index.html?label=main`);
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
      const { page } = await openPage(context, `${env.harness.url}/spotlight.html`);
      const message = await page.evaluate(() =>
        window.__corvella.invoke('toggle_spotlight').then(() => 'resolved', (error) => error.message));
      assert.match(message, /toggle_spotlight/);
    }));

  test('calls the native side refuses are answered, never left pending', () =>
    withContext(async (context) => {
      const { page } = await openPage(context, `${env.harness.url}/spotlight.html`);
      const result = await page.evaluate(async () => {
        const { invoke } = window.__corvella;
        const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error: error.message }));
        let deep = 1;
        for (let i = 0; i < 5000; i++) deep = [deep];
        // JSON.stringify writes a lone surrogate as the escape "\ud800".
        const created = await settle(invoke('store.create_prompt', { title: 'x\ud800y', body: '', collection_id: null }));
        const stored = created.value ? await invoke('store.get_prompt', { id: created.value }) : null;
        const nested = await settle(invoke('store.create_prompt', { title: deep, body: '', collection_id: null }));
        return { created, stored, nested };
      });
      assert.equal(typeof result.created.value, 'number', JSON.stringify(result.created));
      assert.equal(result.stored.title, 'x\ufffdy');
      assert.match(result.nested.error ?? '', /nests 5002 levels deep, more than the limit of 32/);
    }));

  test('an event reaches every open page', () =>
    withContext(async (context) => {
      const paths = ['/index.html?label=main', '/index.html?label=popover', '/settings.html', '/spotlight.html'];
      const pages = [];
      for (const path of paths) {
        const { page } = await openPage(context, env.harness.url + path);
        await page.evaluate(async () => {
          window.__received = [];
          await window.__corvella.listen('e2e-ping', (payload) => window.__received.push(payload));
          await window.__corvella.eventsReady();
        });
        pages.push(page);
      }

      await env.harness.emit('e2e-ping', { n: 7 });

      for (const page of pages) {
        await page.waitForFunction(() => window.__received.length > 0);
        assert.deepEqual(await page.evaluate(() => window.__received), [{ n: 7 }], page.url());
      }
    }));
});

describe('content security policy', () => {
  test('a page reaches its own origin but no other', () =>
    withContext(async (context) => {
      // Another origin on this machine that would answer, and counts who asks.
      let requests = 0;
      const other = createServer((request, response) => {
        requests += 1;
        response.writeHead(200, { 'Access-Control-Allow-Origin': '*' });
        response.end('reached');
      });
      await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
      try {
        const otherUrl = `http://127.0.0.1:${other.address().port}/`;
        for (const path of ['/index.html?label=main', '/settings.html', '/spotlight.html']) {
          const { page } = await openPage(context, env.harness.url + path);
          const result = await page.evaluate(async (url) => {
            const violations = [];
            document.addEventListener('securitypolicyviolation', (event) => violations.push(event.violatedDirective));
            const own = await fetch('/index.html').then((r) => r.status, (e) => e.message);
            const foreign = await fetch(url).then((r) => `answered ${r.status}`, () => 'refused');
            await new Promise((resolve) => setTimeout(resolve, 0));
            return { own, foreign, violations };
          }, otherUrl);
          assert.equal(result.own, 200, path);
          assert.equal(result.foreign, 'refused', path);
          assert.deepEqual(result.violations, ['connect-src'], path);
        }
        assert.equal(requests, 0, 'no request left the page');
      } finally {
        await new Promise((resolve) => other.close(resolve));
      }
    }));
});
