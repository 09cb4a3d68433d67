// Nothing the pages draw is cut: in each window at its own size (the library
// at 1280 x 720), every element holding text lies inside the window, shows
// its text whole (no clipped or ellipsised label; the prompts' own titles and
// bodies excepted) and a button's or label's text keeps to one line.
import assert from 'node:assert/strict';
import { beforeEach, describe } from 'node:test';
import { eventually, testWithin } from './harness.mjs';
import { TEST_TIMEOUT_MS, WAIT_MS, callsNamed, recordCalls, useHarness } from './window-helpers.mjs';

const test = testWithin(TEST_TIMEOUT_MS);
const h = useHarness();

beforeEach(() => h.emptyStore());

// The library's user content, which may be longer than any box: cut on purpose.
const CONTENT = [
  '.library-item-title', '.library-item-subtitle', '.library-item-preview', '.library-item-collection',
  '.library-collection-name', '.tray-result-title', '.tray-result-preview', '.spotlight-result-title',
  '.spotlight-result-preview', '.library-tag-chip', '.library-toast-title', 'textarea', 'input', 'select', 'option', 'pre',
].join(', ');

// Runs in the page: every visible element with text of its own that is cut.
function cutTexts(contentSelector) {
  const found = [];
  const visible = (e) => {
    const style = getComputedStyle(e);
    const box = e.getBoundingClientRect();
    return style.visibility !== 'hidden' && style.display !== 'none' && box.width > 0 && box.height > 0 && Number(style.opacity) > 0;
  };
  const name = (e) => `${e.tagName.toLowerCase()}.${[...e.classList].join('.')} "${e.textContent.trim().slice(0, 40)}"`;
  for (const e of document.querySelectorAll('body *')) {
    const own = [...e.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim()).map((n) => n.textContent).join('');
    if (!own || !visible(e) || e.closest(contentSelector) || e.closest('[aria-hidden="true"]')) continue;
    const box = e.getBoundingClientRect();
    if (box.left < -1 || box.top < -1 || box.right > innerWidth + 1 || box.bottom > innerHeight + 1) {
      // Inside a scrolling box it is only scrolled away, not cut.
      let scroller = e.parentElement;
      while (scroller && !/(auto|scroll)/.test(getComputedStyle(scroller).overflowY + getComputedStyle(scroller).overflowX)) scroller = scroller.parentElement;
      if (!scroller) found.push(`${name(e)} lies outside the window (${Math.round(box.left)},${Math.round(box.top)} to ${Math.round(box.right)},${Math.round(box.bottom)})`);
    }
    const style = getComputedStyle(e);
    if (e.scrollWidth > e.clientWidth + 1 && style.overflowX !== 'visible' && style.overflowX !== 'auto' && style.overflowX !== 'scroll') {
      found.push(`${name(e)} is cut (${e.scrollWidth} px of text in ${e.clientWidth} px)`);
    }
    // A control's or heading's text on more than one line.
    if (e.matches('button, label, h1, h2, h3, [role="button"], [class*="title"], [class*="label"], [class*="btn"]')) {
      // The lines of its own text (an icon beside it is no line).
      const tops = [];
      for (const node of e.childNodes) {
        if (node.nodeType !== Node.TEXT_NODE || !node.textContent.trim()) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        for (const r of range.getClientRects()) {
          if (r.width > 0 && !tops.some((top) => Math.abs(top - r.top) < 3)) tops.push(r.top);
        }
      }
      if (tops.length > 1 && own.trim().length < 40) found.push(`${name(e)} wraps onto ${tops.length} lines`);
    }
  }
  return found;
}

async function expectNothingCut(page, where) {
  await page.evaluate(() => document.fonts.ready);
  const cut = await page.evaluate(cutTexts, CONTENT);
  assert.deepEqual(cut, [], `${where}: ${cut.join('; ')}`);
}

// The placeholders help stays within the body field's width, where the pane cannot cut it.
async function expectHelpInsideField(page, where) {
  const [help, field] = await Promise.all(['.library-placeholder-help', '.library-body-field'].map((s) => page.locator(s).first().boundingBox()));
  assert.ok(help.x >= field.x - 1 && help.x + help.width <= field.x + field.width + 1,
    `${where}: the placeholders help spans ${help.x}..${help.x + help.width}, the body field ${field.x}..${field.x + field.width}`);
}

async function withPage(path, viewport, run, { dismissWelcome = true } = {}) {
  const context = await h.env.browser.newContext({ viewport });
  try {
    if (dismissWelcome) await context.addInitScript(() => localStorage.setItem('lumenark-welcome-dismissed', '1'));
    const page = await context.newPage();
    const calls = recordCalls(page);
    await page.goto(`${h.env.harness.url}${path}`);
    await run(page, calls);
  } finally {
    await context.close();
  }
}

const LIBRARY = { width: 1280, height: 720 };
const seed = async () => {
  const work = await h.invoke('store.create_collection', { name: 'Work prompts' });
  await h.createPrompt('Proofread this email for tone and grammar', 'Proofread the email below.\n\n{{clipboard}}', work);
  await h.createPrompt('Summarise meeting notes', 'Summarise the notes below into five bullet points with owners.', work);
};

describe('nothing cut at 1280 x 720', () => {
  for (const theme of ['light', 'dark']) {
    test(`the library, the editor, a new prompt, the trash and the dialogs (${theme})`, async () => {
      await seed();
      await withPage('/index.html?label=main', LIBRARY, async (page) => {
        await page.evaluate((t) => localStorage.setItem('lumenark-theme', t), theme);
        await page.reload();
        await page.locator('.library-item').first().waitFor({ timeout: WAIT_MS });
        await expectNothingCut(page, 'the library');

        await page.locator('.library-item').first().click();
        await page.locator('.library-detail-title-editable').waitFor({ timeout: WAIT_MS });
        await expectNothingCut(page, 'the editor');
        // The title gets the room: at least half the detail pane's width.
        const [title, pane] = await Promise.all(['.library-detail-title-editable', '.library-detail-pane'].map((s) => page.locator(s).boundingBox()));
        assert.ok(title.width >= pane.width / 2, `the title field is ${title.width} px of a ${pane.width} px pane`);

        await page.locator('.library-placeholder-help-btn, [aria-label="Placeholders"], button:has-text("Placeholders")').first().click();
        await expectNothingCut(page, 'the placeholders help');
        await expectHelpInsideField(page, 'the editor');
        await page.keyboard.press('Escape');

        await page.locator('button:has-text("New Prompt")').first().click();
        await page.locator('.library-edit-title').waitFor({ timeout: WAIT_MS });
        await expectNothingCut(page, 'a new prompt');
        // The body's text runs the whole width of its field, not a text area's default 20 columns.
        const [area, wrap] = await Promise.all(['.library-edit-body', '.library-body-wrap'].map((s) => page.locator(s).first().boundingBox()));
        assert.ok(area.width >= wrap.width - 1, `the body text area is ${area.width} px of its ${wrap.width} px field`);
        await page.locator('.library-btn:has-text("Cancel")').click();

        await page.locator('.library-item').first().click();
        await page.locator('.library-btn.danger:has-text("Delete")').click();
        await page.locator('.library-toast, [role="status"]').first().waitFor({ timeout: WAIT_MS });
        await expectNothingCut(page, 'the undo notice');

        await page.locator('.library-collection-name', { hasText: 'Recently Deleted' }).click();
        await page.locator('.library-item').first().click();
        await page.locator('.library-detail-title-editable').waitFor({ timeout: WAIT_MS });
        await expectNothingCut(page, 'a prompt in Recently Deleted');
        const trashTitle = await page.locator('.library-detail-title-editable').boundingBox();
        assert.ok(trashTitle.width >= 200, `the title field in Recently Deleted is ${trashTitle.width} px`);

        await page.locator('button:has-text("New collection"), [aria-label="New collection"]').first().click();
        await page.locator('.library-modal-input').waitFor({ timeout: WAIT_MS });
        await expectNothingCut(page, 'the new collection dialog');
      });
    });
  }

  test('the library at its smallest width', async () => {
    await seed();
    await withPage('/index.html?label=main', { width: 860, height: 600 }, async (page) => {
      await page.locator('.library-item').first().click();
      await page.locator('.library-detail-title-editable').waitFor({ timeout: WAIT_MS });
      await expectNothingCut(page, 'the editor at 860 px');
      await page.locator('button:has-text("New Prompt")').first().click();
      await page.locator('.library-edit-title').waitFor({ timeout: WAIT_MS });
      await expectNothingCut(page, 'a new prompt at 860 px');
      await page.locator('.library-placeholder-help-btn').first().click();
      await expectHelpInsideField(page, 'a new prompt at 860 px');
    });
  });

  test('the welcome screen', async () => {
    await withPage('/index.html?label=main', LIBRARY, async (page) => {
      await page.locator('.welcome-cta').first().waitFor({ timeout: WAIT_MS });
      await expectNothingCut(page, 'the welcome screen');
    }, { dismissWelcome: false });
  });

  for (const [path, viewport, root] of [
    ['/settings.html', { width: 480, height: 300 }, '.settings-row'],
    ['/settings.html', { width: 480, height: 480 }, '.settings-row'],
    ['/spotlight.html', { width: 680, height: 420 }, '.spotlight'],
    ['/index.html?label=popover', { width: 360, height: 420 }, '.tray'],
  ]) {
    test(`${path} at ${viewport.width} x ${viewport.height}`, async () => {
      await seed();
      await withPage(path, viewport, async (page) => {
        await page.locator(root).first().waitFor({ timeout: WAIT_MS });
        await expectNothingCut(page, path);
      });
    });
  }

  test('the settings window asks for the height its content needs, and again when it grows', async () => {
    await withPage('/settings.html', { width: 480, height: 300 }, async (page, calls) => {
      await page.locator('.settings-row').first().waitFor({ timeout: WAIT_MS });
      const needed = () =>
        page.evaluate(() => {
          const part = (s) => document.querySelector(s).getBoundingClientRect().height;
          // The content's parts, whatever the height of the box around them.
          const content = document.querySelector('.settings-content');
          const last = content.lastElementChild.getBoundingClientRect().bottom + parseFloat(getComputedStyle(content.lastElementChild).marginBottom);
          const inner = last - content.firstElementChild.getBoundingClientRect().top + parseFloat(getComputedStyle(content).paddingTop) + parseFloat(getComputedStyle(content).paddingBottom);
          return Math.ceil(part('.settings-titlebar') + inner + part('.settings-version') + 2);
        });
      const lastAsked = () => callsNamed(calls, 'window.set_size').at(-1)?.args;
      const expectFitted = async (what) => {
        const want = await needed();
        await eventually(() => (Math.abs((lastAsked()?.height ?? 0) - want) <= 2 ? true : undefined), `${what}: a fitting size`)
          .catch(() => {});
        assert.equal(lastAsked()?.width, 480, what);
        assert.ok(Math.abs(lastAsked().height - want) <= 2, `${what}: asked for ${JSON.stringify(lastAsked())}, needs ${want}`);
      };
      await expectFitted('at load');
      // A larger text, as a larger desktop font gives: the window grows with it.
      await page.addStyleTag({ content: '.settings { font-size: 20px } .settings-row-subtitle { font-size: 16px }' });
      await expectFitted('with a larger font');
      // And back: a window taller than its content shrinks to it.
      await page.setViewportSize({ width: 480, height: 900 });
      await page.addStyleTag({ content: '.settings { font-size: 11px } .settings-row-subtitle { font-size: 9px }' });
      await expectFitted('with a smaller font in a taller window');
    });
  });
});
