// Placeholders at the moment of use, in the pages against the harness: the
// panel's fill-in form and the caret moved back after the paste, copies from
// the panel, the popover and the library filled the same way, template code
// left as typed, a fill past the body limit refused, and the editor's
// highlights, reference and preview.
import assert from 'node:assert/strict';
import { beforeEach, describe } from 'node:test';
import { eventually, openPage, testWithin } from './harness.mjs';
import { row as libraryRow, withLibrary } from './library-helpers.mjs';
import { TEST_TIMEOUT_MS, WAIT_MS, callsNamed, countAnswers, useHarness } from './window-helpers.mjs';

const test = testWithin(TEST_TIMEOUT_MS);
const h = useHarness();

beforeEach(() => h.emptyStore());

async function withPanel(run) {
  const context = await h.env.browser.newContext();
  try {
    await countAnswers(context);
    const { page, calls } = await openPage(context, `${h.env.harness.url}/spotlight.html`);
    await page.locator('.spotlight-search-input').waitFor();
    await page.evaluate(() => window.__corvella.eventsReady());
    return await run({ page, calls, input: page.locator('.spotlight-search-input') });
  } finally {
    await context.close();
  }
}

const rows = (page) => page.locator('.spotlight-result-item');
const activeTitle = (page) => page.locator('.spotlight-result-item.active .spotlight-result-title').textContent();
const focusedClass = (page) => page.evaluate(() => document.activeElement?.className ?? '');
const focusedValue = (page) => page.evaluate(() => document.activeElement?.value);
const formValues = (page) => page.locator('.spotlight-form-input').evaluateAll((fields) => fields.map((f) => f.value));

// Waits for the rows of this query: a count alone may still be the previous list's.
async function search(page, input, text, expectedTitles) {
  await input.fill(text);
  const titles = () => page.locator('.spotlight-result-title').allTextContents();
  await eventually(async () => (JSON.stringify(await titles()) === JSON.stringify(expectedTitles) ? true : undefined),
    `the rows ${JSON.stringify(expectedTitles)} for "${text}"`);
}

// How many platform calls there are so far: a later paste's calls come after.
const platformCallCount = async () => (await h.state()).calls.length;

// The keys the paste worker posted since `from`, once the caret move (or the key up) is recorded.
async function workerCalls(until, from) {
  return eventually(async () => {
    const calls = (await h.state()).calls.slice(from).filter((c) => ['paste_key_up', 'press_left_arrow'].includes(c.name));
    return calls.some((c) => c.name === until) ? calls : undefined;
  }, `the worker's ${until}`);
}

const LETTER = 'Dear {{name:Sam}},\n{{clipboard}} on {{topic}}.{{cursor}} — {{name}} ✓';

describe('placeholders', () => {
  test('the panel asks for fill-ins: defaults, Tab round the fields, Escape back to the list, Return pastes with the caret moved back', async () => {
    await h.createPrompt('Letter', LETTER);
    await h.createPrompt('Plain one', 'no placeholders here');
    // Listed before the query is typed, not after.
    await h.createPrompt('Xyz', 'abc');
    await h.invoke('clipboard.write_text', { text: 'The report' });
    await withPanel(async ({ page, calls, input }) => {
      // Ranked: the earlier letter in the title comes first.
      await search(page, input, 'e', ['Letter', 'Plain one']);
      await page.keyboard.press('ArrowDown');
      assert.equal(await activeTitle(page), 'Plain one');
      await page.keyboard.press('ArrowUp');
      assert.equal(await activeTitle(page), 'Letter');
      await page.keyboard.press('Enter');

      await page.locator('.spotlight-form').waitFor({ timeout: WAIT_MS });
      assert.equal(await page.locator('.spotlight-form-title').textContent(), 'Letter');
      assert.deepEqual(await page.locator('.spotlight-form-label').allTextContents(), ['name', 'topic']);
      assert.deepEqual(await formValues(page), ['Sam', '']);
      assert.equal(await focusedValue(page), 'Sam', 'the first field takes the focus');
      await page.keyboard.press('Tab');
      assert.equal(await focusedClass(page), 'spotlight-form-input');
      assert.equal(await focusedValue(page), '');
      await page.keyboard.press('Tab');
      assert.equal(await focusedValue(page), 'Sam', 'Tab goes round the fields only');
      await page.keyboard.press('Shift+Tab');
      assert.equal(await focusedValue(page), '');
      await page.keyboard.type('<b>draft</b>');

      await page.keyboard.press('Escape');
      await page.locator('.spotlight-form').waitFor({ state: 'detached', timeout: WAIT_MS });
      assert.equal(await input.inputValue(), 'e', 'the query is kept');
      assert.equal(await activeTitle(page), 'Letter', 'the selection is kept');
      await eventually(async () => ((await focusedClass(page)) === 'spotlight-search-input' ? true : undefined), 'the search field focused');
      assert.equal(callsNamed(calls, 'paste_to_active_app').length, 0);
      assert.equal(callsNamed(calls, 'hide_spotlight').length, 0, 'Escape in the form does not hide the panel');

      await page.keyboard.press('Enter');
      await page.locator('.spotlight-form').waitFor({ timeout: WAIT_MS });
      assert.deepEqual(await formValues(page), ['Sam', ''], 'a fresh form starts from the defaults');
      await page.keyboard.press('Control+a');
      await page.keyboard.type('Ana');
      await page.keyboard.press('Tab');
      await page.keyboard.type('Q3 <b>plans</b>');
      assert.equal(await page.locator('.spotlight b').count(), 0, 'a value is text, never markup');
      const before = await platformCallCount();
      await page.keyboard.press('Enter');

      const expected = 'Dear Ana,\nThe report on Q3 <b>plans</b>. — Ana ✓';
      const paste = await eventually(() => callsNamed(calls, 'paste_to_active_app')[0], 'the paste');
      // Eight characters back (" — Ana ✓"), though they take twelve bytes.
      assert.deepEqual(paste.args, { text: expected, cursor_from_end: 8 });
      const keys = await workerCalls('press_left_arrow', before);
      assert.deepEqual(keys.map((c) => [c.name, c.args]), [['paste_key_up', []], ['press_left_arrow', ['8']]]);
      assert.equal((await h.state()).clipboard, expected);
      assert.equal(callsNamed(calls, 'paste_to_active_app').length, 1);
      await page.locator('.spotlight-form').waitFor({ state: 'detached', timeout: WAIT_MS });
    });
  });

  test('prompts without fill-ins paste at once: byte for byte without placeholders, the caret moved back with {{cursor}}', async () => {
    // Template code is text: it asks for nothing and is pasted as typed.
    const plain = 'Ünïcode {{ not one }} {{a b}} Go: {{.Name}} Jinja: {{ user.name }} Vue: {{ msg }} {{{html}}}\r\n\ttab {{x';
    await h.createPrompt('Plain', plain);
    await h.createPrompt('Cursor', 'Before {{{{x}} {{cursor}}énd\r\n');
    await withPanel(async ({ page, calls, input }) => {
      await search(page, input, 'Plain', ['Plain']);
      const beforePlain = await platformCallCount();
      await page.keyboard.press('Enter');
      const first = await eventually(() => callsNamed(calls, 'paste_to_active_app')[0], 'the plain paste');
      assert.deepEqual(first.args, { text: plain });
      // The call is recorded as the page sends it; the clipboard is written once the shell has run it.
      await eventually(async () => ((await h.state()).clipboard === plain ? true : undefined),
        'the plain body on the clipboard, byte for byte');
      assert.equal(await page.locator('.spotlight-form').count(), 0);
      await workerCalls('paste_key_up', beforePlain);

      await search(page, input, 'Cursor', ['Cursor']);
      await rows(page).first().click();
      const second = await eventually(() => callsNamed(calls, 'paste_to_active_app')[1], 'the paste with a cursor');
      assert.deepEqual(second.args, { text: 'Before {{x}} énd\r\n', cursor_from_end: 4 });
      // One worker runs the pastes in turn: the plain one moved no caret, the second four steps (CR LF is one).
      const keys = await workerCalls('press_left_arrow', beforePlain);
      assert.deepEqual(keys.map((c) => [c.name, c.args]), [['paste_key_up', []], ['paste_key_up', []], ['press_left_arrow', ['4']]]);
      assert.equal(await page.locator('.spotlight-form').count(), 0);
    });
  });

  test('copies are filled: the panel asks, the popover and the library take the defaults', async () => {
    await h.createPrompt('Note', 'Hi {{who:team}}, {{clipboard}}{{extra}}!{{cursor}}');
    await h.invoke('clipboard.write_text', { text: 'see below' });
    const clipboard = async () => (await h.state()).clipboard;

    await withPanel(async ({ page, calls, input }) => {
      await search(page, input, 'Note', ['Note']);
      await page.keyboard.press('Control+Enter');
      await page.locator('.spotlight-form').waitFor({ timeout: WAIT_MS });
      assert.deepEqual(await page.locator('.spotlight-footer .spotlight-action-label').allTextContents(), ['Back', 'Next Field', 'Copy']);
      await page.keyboard.press('Tab');
      await page.keyboard.type(' & more');
      await page.keyboard.press('Enter');
      await eventually(() => callsNamed(calls, 'hide_spotlight')[0], 'the hide after the copy');
      assert.deepEqual(callsNamed(calls, 'clipboard.write_text').map((c) => c.args.text), ['Hi team, see below & more!']);
      assert.equal(callsNamed(calls, 'paste_to_active_app').length, 0);
    });
    assert.equal(await clipboard(), 'Hi team, see below & more!');

    await h.invoke('clipboard.write_text', { text: 'from the popover' });
    const popover = await h.env.browser.newContext({ viewport: { width: 360, height: 420 } });
    try {
      const { page } = await openPage(popover, `${h.env.harness.url}/index.html?label=popover`);
      await page.locator('.tray-result-title', { hasText: 'Note' }).waitFor({ timeout: WAIT_MS });
      await page.locator('.tray-list-row').first().hover();
      await page.locator('.tray-result-copy').first().click();
      await eventually(async () => ((await clipboard()) === 'Hi team, from the popover!' ? true : undefined), 'the popover copy');
    } finally {
      await popover.close();
    }

    await h.invoke('clipboard.write_text', { text: 'from the library' });
    await withLibrary(h.env, async ({ page }) => {
      await libraryRow(page, 'Note').click();
      await page.locator('.library-btn-copy-large').click();
      await eventually(async () => ((await clipboard()) === 'Hi team, from the library!' ? true : undefined), 'the library copy');
    }, {
      // The library's set-up empties the store first.
      seed: async () =>
        window.__corvella.invoke('store.create_prompt', {
          title: 'Note', body: 'Hi {{who:team}}, {{clipboard}}{{extra}}!{{cursor}}', collection_id: null,
        }),
    });
  });

  test('a fill past the body limit is refused with its reason, and nothing is pasted', async () => {
    await h.createPrompt('Five times', '{{clipboard}}{{clipboard}}{{clipboard}}{{clipboard}}{{clipboard}}');
    await h.invoke('clipboard.write_text', { text: 'c'.repeat(1 << 20) });
    await withPanel(async ({ page, calls, input }) => {
      await search(page, input, 'Five', ['Five times']);
      await page.keyboard.press('Enter');
      await page.locator('.failure-notice-message').waitFor({ timeout: WAIT_MS });
      assert.equal(await page.locator('.failure-notice-message').textContent(),
        "Pasting the prompt failed: the filled text would be longer than 4 MiB (4194304 bytes), the limit of a prompt's body " +
        '(the clipboard holds 1048576 bytes and the body uses {{clipboard}} 5 times)');
      assert.equal(callsNamed(calls, 'paste_to_active_app').length, 0);
    });
    assert.equal((await h.state()).clipboard.length, 1 << 20, 'the clipboard keeps its text');
  });

  test('the editor highlights placeholders as they are typed, offers the syntax and previews the filled text', async () => {
    await h.invoke('clipboard.write_text', { text: 'CLIP' });
    await withLibrary(h.env, async ({ page, calls }) => {
      await libraryRow(page, 'Draft').click();
      const body = page.locator('.library-detail-body-editable');
      await body.waitFor({ timeout: WAIT_MS });
      const marks = () => page.locator('.library-placeholder').allTextContents();
      assert.deepEqual(await marks(), ['{{name:you}}', '{{{{', '{{clipboard}}', '{{cursor}}']);
      assert.equal(await page.locator('.library-body-highlights b').count(), 0, 'the body is shown as text');
      const preview = page.locator('.library-body-preview-text');
      await eventually(async () => ((await preview.textContent().catch(() => null)) === 'Hello you {{ CLIP {{bad x}}<b>!</b>' ? true : undefined), 'the preview');
      assert.match(await page.locator('.library-body-preview-label').textContent(), /name$/);

      // Typing stays the text area's own: the layer follows, undo takes the typing back.
      await body.click();
      await page.keyboard.press('Control+End');
      await page.keyboard.type(' {{topic}}');
      assert.equal(await body.inputValue(), 'Hello {{name:you}} {{{{ {{clipboard}} {{bad x}}<b>!</b>{{cursor}} {{topic}}');
      await eventually(async () => ((await marks()).at(-1) === '{{topic}}' ? true : undefined), 'the new placeholder marked');
      await eventually(async () => ((await preview.textContent()) === 'Hello you {{ CLIP {{bad x}}<b>!</b> ' ? true : undefined), 'the preview refilled');
      await page.keyboard.press('Control+z');
      await eventually(async () => (!(await body.inputValue()).endsWith('{{topic}}') ? true : undefined), 'the typing undone');

      // The layer has the text area's inner size, metrics and scroll position.
      await body.fill(`${'line\n'.repeat(80)}{{cursor}}`);
      await body.evaluate((area) => {
        area.scrollTop = area.scrollHeight;
        area.dispatchEvent(new Event('scroll'));
      });
      const fit = await page.evaluate(() => {
        const area = document.querySelector('.library-detail-body-editable');
        const layer = document.querySelector('.library-body-highlights');
        const a = getComputedStyle(area);
        const l = getComputedStyle(layer);
        const same = ['paddingTop', 'paddingLeft', 'fontSize', 'fontFamily', 'lineHeight', 'whiteSpace'].filter((k) => a[k] !== l[k]);
        return { same, width: [area.clientWidth, layer.clientWidth], scroll: [area.scrollTop, layer.scrollTop] };
      });
      assert.deepEqual(fit.same, [], 'metrics that differ');
      assert.equal(fit.width[0], fit.width[1]);
      assert.ok(fit.scroll[0] > 0);
      assert.equal(fit.scroll[1], fit.scroll[0]);
      const layerBox = await page.locator('.library-placeholder').last().boundingBox();
      const areaBox = await body.boundingBox();
      assert.ok(layerBox.y >= areaBox.y && layerBox.y + layerBox.height <= areaBox.y + areaBox.height + 1, 'the mark scrolled into view with the text');

      // The reference: opened from the editor, closed with Escape.
      await page.locator('.library-placeholder-help-btn').click();
      assert.deepEqual(await page.locator('.library-placeholder-help code').allTextContents(), [
        '{{clipboard}}', '{{date}}', '{{time}}', '{{datetime}}', '{{date:%d %B %Y}}', '{{cursor}}', '{{name}}', '{{name:default}}', '{{{{name}}',
      ]);
      assert.match(await page.locator('.library-placeholder-help-names').textContent(),
        /^A name starts with a letter and holds only letters, digits, _ and -\. Anything else in double braces, such as \{\{ name \}\}, \{\{\.Name\}\} or \{\{user\.name\}\}, stays as typed\.$/);
      await page.keyboard.press('Escape');
      await page.locator('.library-placeholder-help').waitFor({ state: 'detached', timeout: WAIT_MS });
      assert.ok(callsNamed(calls, 'expand_placeholders').length >= 2);
    }, {
      seed: async () =>
        window.__corvella.invoke('store.create_prompt', {
          title: 'Draft',
          body: 'Hello {{name:you}} {{{{ {{clipboard}} {{bad x}}<b>!</b>{{cursor}}',
          collection_id: null,
        }),
    });
  });
});
