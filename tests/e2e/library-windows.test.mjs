// The library list of a large store, listed a window of rows at a time:
// what it asks the store for, and what scrolling and searching show.
import assert from 'node:assert/strict';
import { describe } from 'node:test';
import { WAIT_MS, eventually, testWithin, useHarnessAndBrowser } from './harness.mjs';
import { expectTitles } from './library-helpers.mjs';
import { TEST_TIMEOUT_MS, callsNamed, countAnswers, storeIdle } from './window-helpers.mjs';

const test = testWithin(TEST_TIMEOUT_MS);

const PROMPTS = 500;
// The page's window, and the one row more that tells whether more follow.
const WINDOW_ROWS = 200;

const env = useHarnessAndBrowser(['--seed-prompts', String(PROMPTS)]);

/** The store's own answer, asked for outside the page so the page's calls stay its own. */
async function storeRows(args) {
  const response = await fetch(`${env.harness.url}/invoke?label=main`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ id: 1, cmd: 'store.list_prompt_rows', args }),
  });
  const answer = await response.json();
  if (!answer.ok) throw new Error(`store.list_prompt_rows: ${answer.error}`);
  return answer.value;
}

const storeTitles = async (args) => (await storeRows(args)).map((row) => row.title);

async function withLargeLibrary(run, { beforeLoad } = {}) {
  const context = await env.browser.newContext({ viewport: { width: 1100, height: 720 } });
  await context.addInitScript(() => localStorage.setItem('lumenark-welcome-dismissed', '1'));
  await countAnswers(context);
  try {
    const page = await context.newPage();
    if (beforeLoad) await beforeLoad(page);
    const { calls } = await openPageOn(page);
    await page.locator('.library-item').first().waitFor({ timeout: WAIT_MS });
    return await run({ page, calls });
  } finally {
    await context.close();
  }
}

/** openPage's call recording, on a page that already has its routes. */
async function openPageOn(page) {
  const calls = [];
  page.on('request', (request) => {
    if (new URL(request.url()).pathname === '/invoke') calls.push(JSON.parse(request.postData() ?? '{}'));
  });
  page.on('pageerror', (error) => process.stderr.write(`[page] ${error}\n`));
  await page.goto(`${env.harness.url}/index.html?label=main`);
  return { calls };
}

/** Scrolls by half a screen and reads the drawn rows as [top, title]. */
const scrollAndRead = (page) =>
  page.locator('.library-prompts-section').evaluate(async (section) => {
    section.scrollTop += section.clientHeight / 2;
    // Two frames: the scroll's render, then its effects.
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    return [...section.querySelectorAll('.library-list-row')].map((row) => [
      parseFloat(row.style.top),
      row.querySelector('.library-item-title').textContent,
    ]);
  });

/** Each window asked for: its limit, and the row it starts after (its id, checked against its time) or null. */
const windowsAsked = (calls) =>
  callsNamed(calls, 'store.list_prompt_rows').map(({ args }) => [args.limit, args.offset, args.after_id]);

describe('library list of a large store', () => {
  test('asks for a first window, then grows as it is scrolled, down to the last prompt in the store\'s order', () =>
    withLargeLibrary(async ({ page, calls }) => {
      const rows = await storeRows({});
      const expected = rows.map((row) => row.title);
      assert.equal(expected.length, PROMPTS);
      assert.deepEqual(windowsAsked(calls)[0], [WINDOW_ROWS + 1, null, null], 'the first answer is a window');

      const seen = new Map();
      await eventually(async () => {
        for (const [top, title] of await scrollAndRead(page)) seen.set(top, title);
        return seen.size === PROMPTS ? true : undefined;
      }, `every prompt drawn (${seen.size} so far)`, 60_000);
      const titles = [...seen].sort(([a], [b]) => a - b).map(([, title]) => title);
      assert.deepEqual(titles, expected);

      await storeIdle(page);
      // Each later window starts after the last row listed, not after a count of rows.
      const lastOfWindow = (n) => rows[n * WINDOW_ROWS - 1];
      assert.deepEqual(windowsAsked(calls), [
        [WINDOW_ROWS + 1, null, null],
        [WINDOW_ROWS + 1, null, lastOfWindow(1).id],
        [WINDOW_ROWS + 1, null, lastOfWindow(2).id],
      ]);
      const times = callsNamed(calls, 'store.list_prompt_rows').slice(1).map(({ args }) => args.after_updated_at);
      assert.deepEqual(times, [lastOfWindow(1).updated_at, lastOfWindow(2).updated_at]);
    }));

  test('a search typed while the list grows shows only the search\'s rows', async () => {
    let held = null;
    let release = null;
    const released = new Promise((resolve) => (release = resolve));
    const holdGrowth = (page) =>
      page.route('**/invoke?*', async (route) => {
        const call = JSON.parse(route.request().postData() ?? '{}');
        if (call.cmd === 'store.list_prompt_rows' && call.args.after_id !== null) {
          held = call.args;
          await released;
        }
        return route.continue();
      });
    await withLargeLibrary(
      async ({ page, calls }) => {
        await eventually(async () => {
          await scrollAndRead(page);
          return held === null ? undefined : true;
        }, 'the list asking for its next window');
        assert.deepEqual([held.limit, held.offset, held.search], [WINDOW_ROWS + 1, null, null]);
        assert.equal(typeof held.after_id, 'number', 'the next window starts after a listed row');

        // Words match title, body and collection, and digits fuzzily too: only the 99s (99, 199 … 499) remain.
        const expected = await storeTitles({ search: 'Prompt 99' });
        assert.ok(expected.length > 1 && expected.length < 16, `a search that fits the screen (${expected.length})`);
        await page.locator('.library-search').fill('Prompt 99');
        release();
        await expectTitles(page, expected);
        await storeIdle(page);
        await expectTitles(page, expected);
        assert.deepEqual(windowsAsked(calls).at(-1), [WINDOW_ROWS + 1, null, null]);
        assert.equal(callsNamed(calls, 'store.list_prompt_rows').at(-1).args.search, 'Prompt 99');
      },
      { beforeLoad: holdGrowth },
    );
  });

  describe('first draw', () => {
    // Before the page loads: notes, when the library's frame first enters the
    // page, how many rows it holds, and whether the list was asked for by then.
    const watchFirstDraw = (page) =>
      page.addInitScript(() => {
        const seen = { listAskedBeforeFrame: null, rowsAtFrame: null, askedAt: null, frameAt: null };
        window.__firstDraw = seen;
        const fetch = window.fetch.bind(window);
        window.fetch = (url, init) => {
          if (String(url).startsWith('/invoke') && JSON.parse(init.body).cmd === 'store.list_prompt_rows') {
            seen.listAskedBeforeFrame ??= !document.querySelector('.library');
            seen.askedAt ??= performance.now();
          }
          return fetch(url, init);
        };
        new MutationObserver((_, observer) => {
          if (!document.querySelector('.library')) return;
          seen.rowsAtFrame = document.querySelectorAll('.library-item').length;
          seen.frameAt = performance.now();
          observer.disconnect();
        }).observe(document, { childList: true, subtree: true });
      });

    // The page's FIRST_READS_WAIT_MS: how long the first draw waits for its reads.
    const FIRST_READS_WAIT_MS = 250;

    test('the list is asked for before the page is drawn, and its first frame already shows rows', () =>
      withLargeLibrary(
        async ({ page }) => {
          const seen = await page.evaluate(() => window.__firstDraw);
          assert.equal(seen.listAskedBeforeFrame, true);
          // A loaded machine may answer after the wait: the frame without rows
          // is then right, but only once the page has waited the whole time.
          const waited = seen.frameAt - seen.askedAt;
          assert.ok(
            seen.rowsAtFrame > 0 || waited >= FIRST_READS_WAIT_MS - 1,
            `the first frame held ${seen.rowsAtFrame} rows after waiting ${waited} ms for them`,
          );
        },
        { beforeLoad: watchFirstDraw },
      ));

    test('a store slow to answer does not keep the page from drawing; its rows follow', async () => {
      let release;
      const released = new Promise((resolve) => {
        release = resolve;
      });
      await withLargeLibrary(
        async ({ page }) => {
          const seen = await page.evaluate(() => window.__firstDraw);
          assert.equal(seen.rowsAtFrame, 0);
          assert.ok((await page.locator('.library-item').count()) > 0);
        },
        {
          beforeLoad: async (page) => {
            await watchFirstDraw(page);
            // The first window waits until the page has drawn without it.
            await page.route('**/invoke?*', async (route) => {
              const call = JSON.parse(route.request().postData() ?? '{}');
              if (call.cmd === 'store.list_prompt_rows') await released;
              return route.continue();
            });
            page.once('load', () => {
              void page
                .locator('.library')
                .waitFor({ timeout: WAIT_MS })
                .then(() => release());
            });
          },
        },
      );
    });
  });
});
