// The menu-bar popover's page in Chromium against the harness: collections,
// previews, the copied tick, and what a focus loss does to it.
import assert from 'node:assert/strict';
import { beforeEach, describe } from 'node:test';
import { eventually, testWithin } from './harness.mjs';
import {
  CLOCK_START, TEST_TIMEOUT_MS, WAIT_MS, answered, callsNamed, countAnswers, pauseClock, recordCalls, useHarness,
} from './window-helpers.mjs';

const test = testWithin(TEST_TIMEOUT_MS);

const h = useHarness();

beforeEach(() => h.emptyStore());

async function withPopover(run, { clock = false } = {}) {
  const context = await h.env.browser.newContext({ viewport: { width: 360, height: 420 } });
  try {
    await countAnswers(context);
    const page = await context.newPage();
    // The clock must be in place before the page's own timers exist.
    if (clock) await page.clock.install({ time: CLOCK_START });
    const calls = recordCalls(page);
    await page.goto(`${h.env.harness.url}/index.html?label=popover`);
    await page.locator('.tray').waitFor({ timeout: WAIT_MS });
    await page.evaluate(() => window.__corvella.eventsReady());
    return await run({ page, calls });
  } finally {
    await context.close();
  }
}

const titles = (page) => page.locator('.tray-result-title');
const row = (page, title) => page.locator('.tray-list-row', { has: page.getByText(title, { exact: true }) });

async function expectTitles(page, expected) {
  await page.waitForFunction(
    (want) => {
      if (document.querySelector('.tray-loading')) return false;
      // Prompts made within one second tie on their update time: order is not asserted.
      const got = [...document.querySelectorAll('.tray-result-title')].map((e) => e.textContent).sort();
      return JSON.stringify(got) === JSON.stringify([...want].sort());
    },
    expected,
    { timeout: WAIT_MS },
  ).catch(async (error) => {
    throw new Error(`listed ${JSON.stringify(await titles(page).allTextContents())}, expected ${JSON.stringify(expected)}: ${error.message}`);
  });
}

describe('menu-bar popover', () => {
  test('a long list shows its first rows, grows as it is scrolled, and an unfolded row shows its body', async () => {
    for (let i = 1; i <= 120; i++) await h.createPrompt(`Long list ${i}`, `Body of ${i}\nsecond line`);
    await withPopover(async ({ page, calls }) => {
      const count = (n) =>
        page.waitForFunction((want) => document.querySelectorAll('.tray-result-title').length === want, n, { timeout: WAIT_MS });
      const scrollToEnd = () =>
        page.locator('.tray-results').evaluate((list) => {
          list.scrollTop = list.scrollHeight;
        });
      await count(50);
      assert.equal(await titles(page).first().textContent(), 'Long list 120');
      await scrollToEnd();
      await count(100);
      await scrollToEnd();
      await count(120);
      assert.equal(await titles(page).last().textContent(), 'Long list 1');
      assert.ok(callsNamed(calls, 'store.list_prompts').length === 0, 'the popover never asks for full prompts');

      await row(page, 'Long list 120').locator('.tray-result-item').click();
      await page.locator('.tray-result-preview pre', { hasText: 'Body of 120' }).waitFor({ timeout: WAIT_MS });
      assert.equal(await page.locator('.tray-result-preview pre').textContent(), 'Body of 120\nsecond line');
    });
  });

  test('the collection menu narrows the list; All Prompts lists prompts in no collection too', async () => {
    const work = await h.invoke('store.create_collection', { name: 'Work' });
    await h.invoke('store.create_collection', { name: 'Home' });
    await h.createPrompt('Loose prompt', 'in no collection');
    await h.createPrompt('Work prompt', 'filed', work);
    const trashed = await h.createPrompt('Trashed work', 'gone', work);
    await h.invoke('store.trash_prompt', { id: trashed });

    await withPopover(async ({ page }) => {
      const title = page.locator('.tray-header-title');
      await expectTitles(page, ['Work prompt', 'Loose prompt']);
      assert.equal(await title.textContent(), 'All Prompts');

      await title.click();
      const entries = page.locator('.tray-dropdown-item');
      assert.deepEqual(await entries.allTextContents(), ['All Prompts', 'Home', 'Work']);
      assert.deepEqual(await page.locator('.tray-dropdown-item.active').allTextContents(), ['All Prompts']);
      await entries.filter({ hasText: 'Work' }).click();
      await expectTitles(page, ['Work prompt']);
      assert.equal(await title.textContent(), 'Work');
      assert.equal(await entries.count(), 0);

      // A press outside the title block closes the menu without choosing.
      await title.click();
      await page.locator('.tray-results').click({ position: { x: 5, y: 300 } });
      await page.locator('.tray-header-dropdown').waitFor({ state: 'detached' });

      await title.click();
      await page.locator('.tray-dropdown-item', { hasText: 'All Prompts' }).click();
      await expectTitles(page, ['Work prompt', 'Loose prompt']);
    });
  });

  test('previews show three trimmed lines as typed, and one row at a time', async () => {
    const cases = [
      ['Five lines', 'one\ntwo\nthree\nfour\nfive', 'one\ntwo\nthree'],
      ['Windows lines', 'alpha\r\n  beta\r\ngamma\r\ndelta', 'alpha\n  beta\ngamma'],
      ['Markup stays text', '<b>bold</b> & <i>x</i>', '<b>bold</b> & <i>x</i>'],
      ['Blank body', ' \n\n \t \n', null],
    ];
    for (const [title, body] of cases) await h.createPrompt(title, body);

    await withPopover(async ({ page }) => {
      await expectTitles(page, cases.map(([title]) => title));
      for (const [title, , preview] of cases) {
        await row(page, title).locator('.tray-result-item').click();
        await row(page, title).locator('.tray-result-item.expanded').waitFor();
        assert.equal(await page.locator('.tray-result-item.expanded').count(), 1, `only ${title} is expanded`);
        const shown = row(page, title).locator('.tray-result-preview pre');
        if (preview === null) assert.equal(await shown.count(), 0, 'a blank body previews nothing');
        else assert.equal(await shown.evaluate((pre) => pre.textContent), preview, title);
      }
      // Pressing the expanded row folds it.
      await row(page, 'Blank body').locator('.tray-result-item').click();
      await page.locator('.tray-result-item.expanded').waitFor({ state: 'detached' });
    });
  });

  test('the tick moves to another row and restarts; the same row again does not extend it', async () => {
    const a = await h.createPrompt('Row A', 'body of A');
    await h.createPrompt('Row B', 'body of B');
    const before = await h.invoke('store.get_prompt', { id: a });

    await withPopover(async ({ page, calls }) => {
      await expectTitles(page, ['Row B', 'Row A']);
      await pauseClock(page);
      const ticks = page.locator('.tray-list-row:has(polyline[points="20,6 9,17 4,12"]) .tray-result-title');
      const copy = async (title) => {
        await row(page, title).locator('.tray-result-copy').click();
        await eventually(async () => ((await ticks.allTextContents()).join() === title ? true : undefined), `the tick on ${title}`);
      };
      const tickedTitles = () => ticks.allTextContents();

      await copy('Row A');
      assert.equal((await h.state()).clipboard, 'body of A');
      assert.equal(await page.locator('.tray-result-item.expanded').count(), 0, 'copying does not expand the row');
      await page.clock.runFor(1000);
      await copy('Row B');
      await page.clock.runFor(1999);
      assert.deepEqual(await tickedTitles(), ['Row B']);
      await page.clock.runFor(1);
      await page.locator('polyline[points="20,6 9,17 4,12"]').waitFor({ state: 'detached' });

      await copy('Row A');
      await page.clock.runFor(1000);
      await row(page, 'Row A').locator('.tray-result-copy').click();
      // Time may move on only once the page has handled the copy: the request leaving is not enough.
      await eventually(async () => ((await answered(page, 'clipboard.write_text')) === 4 ? true : undefined), 'the fourth copy');
      assert.equal(callsNamed(calls, 'clipboard.write_text').length, 4);
      await page.clock.runFor(999);
      assert.deepEqual(await tickedTitles(), ['Row A']);
      await page.clock.runFor(1);
      await page.locator('polyline[points="20,6 9,17 4,12"]').waitFor({ state: 'detached' });

      assert.equal(callsNamed(calls, 'store.mark_prompt_copied').length, 0);
      assert.equal((await h.invoke('store.get_prompt', { id: a })).last_copied_at, before.last_copied_at);
    }, { clock: true });
  });

  test('with no prompts it says so and still offers its two buttons', async () => {
    await withPopover(async ({ page, calls }) => {
      await page.locator('.tray-empty').waitFor({ timeout: WAIT_MS });
      assert.equal(await page.locator('.tray-empty').textContent(), 'No prompts');
      await page.getByRole('button', { name: 'New prompt' }).click();
      await page.getByRole('button', { name: 'Open Library' }).click();
      await eventually(() => (callsNamed(calls, 'open_main_window').length === 1 ? true : undefined), 'open_main_window');
      assert.deepEqual(callsNamed(calls, 'open_new_prompt').map((c) => c.args), [{}]);
    });
  });

  // The app hides it in order with the icon's clicks; a hide sent by the page
  // could land after the next click opened it and close it again.
  test('losing the focus hides the window at once, without the page; gaining it reloads', async () => {
    const id = await h.createPrompt('Before the edit', 'body');
    await withPopover(async ({ page, calls }) => {
      await expectTitles(page, ['Before the edit']);
      await h.post('/test/tray', { button: 'left', state: 'up' });
      assert.equal((await h.state()).windows.popover.visible, true);
      await h.post('/test/focus', { label: 'popover', focused: false });
      assert.equal((await h.state()).windows.popover.visible, false);

      await h.invoke('store.update_prompt', { id, title: 'After the edit', body: 'body' });
      await h.post('/test/focus', { label: 'popover', focused: true });
      await expectTitles(page, ['After the edit']);
      // The reload answers the later event, so the page has handled the loss.
      assert.deepEqual(calls.filter((c) => c.cmd === 'window.hide' || c.cmd === 'notify_popover_hidden'), []);
    });
  });
});
