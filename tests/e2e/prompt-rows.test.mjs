// The rows the lists receive carry a head of the body, not the body: the
// pages' display title and popover preview, run in the page on a row's head,
// must give what they give on the whole body. Bodies made through the page's
// bridge into the real store; the pages' own functions, compiled from their
// source, evaluated in the page.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe } from 'node:test';
import { testWithin } from './harness.mjs';
import { TEST_TIMEOUT_MS, WAIT_MS, useHarness } from './window-helpers.mjs';

const test = testWithin(TEST_TIMEOUT_MS);
const h = useHarness();

const require = createRequire(new URL('../../ui/package.json', import.meta.url));
const ts = require('typescript');

// The page functions as plain script: types erased, exports dropped.
function pageSource(path) {
  const source = readFileSync(new URL(`../../ui/${path}`, import.meta.url), 'utf8');
  const { outputText } = ts.transpileModule(source, {
    compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ESNext },
  });
  return outputText.replace(/^export /gm, '').replace(/^import .*$/gm, '');
}
const FUNCTIONS = `${pageSource('shared/display-title.ts')}\n${pageSource('popover/logic.ts')}`;

const long = (text, times) => text.repeat(times);
const BODIES = [
  ['long leading spaces', `${long(' ', 600)}Title line\nrest`],
  ['multi-byte leading white space past the cut', `${long('\u3000\u00a0\ufeff', 300)}Title`],
  ['leading white space with line feeds past the cut', `${long('\t', 300)}${long('\n', 300)}Title\nSecond\nThird\nFourth`],
  ['a cut inside a 3-byte character', `${long('x', 511)}\u20acmore`],
  ['a white-space run across the cut, then a line feed', `Short${long(' ', 600)}\nsecond line`],
  ['a white-space run across the cut, no line feed', `Short${long(' ', 600)}tail`],
  ['a white-space run of NBSP across the cut', `Short${long('\u00a0', 400)}\u2028tail`],
  ['CRLF lines', '\r\n\r\n  Title with CRLF \r\nnext\r\nthird\r\nfourth'],
  ['astral characters', long('\ud83e\udd8a', 200)],
  ['astral first line then more', `${long('\ud83e\udd8a', 130)}\nsecond`],
  ['line and paragraph separators leading', '\u2028\u2029\u205f Title'],
  ['only white space, long', `${long(' ', 1000)}${long('\u3000', 10)}`],
  ['long multi-byte first line', `${long('\u00e9', 400)}\nnext`],
  ['zero-width spaces are not trimmed', `${long('\u200b', 200)}Title`],
  ['a short first line, a long second', `a\n${long('b', 1000)}`],
  ['NUL and text', '\u0000Title\n'],
  ['empty', ''],
];

describe('prompt rows against whole prompts', () => {
  test('display titles and previews of a row head equal those of the whole body', async () => {
    await h.emptyStore();
    const context = await h.env.browser.newContext();
    try {
      const page = await context.newPage();
      await page.goto(`${h.env.harness.url}/index.html?label=popover`);
      await page.locator('.tray').waitFor({ timeout: WAIT_MS });

      const ids = new Map();
      for (const [what, body] of BODIES) {
        const id = await page.evaluate((args) => window.__corvella.invoke('store.create_prompt', args), {
          title: '',
          body,
          collection_id: null,
        });
        ids.set(id, what);
      }
      const filter = { search: null, collection_id: null, tag_ids: null };
      const [prompts, rows] = await page.evaluate(
        (f) => Promise.all([
          window.__corvella.invoke('store.list_prompts', f),
          window.__corvella.invoke('store.list_prompt_rows', f),
        ]),
        filter,
      );
      assert.deepEqual(rows.map((r) => r.id), prompts.map((p) => p.id));
      assert.equal(rows.length, BODIES.length);

      // Evaluated as one expression, which the page's content policy allows.
      const pairs = rows.map((row, i) => ({ head: row.head, body: prompts[i].body, id: row.id }));
      const results = await page.evaluate(`(() => {
        ${FUNCTIONS}
        return ${JSON.stringify(pairs)}.map(({ head, body, id }) => ({
          id,
          titleOfHead: displayTitle({ title: '', body: head }),
          titleOfBody: displayTitle({ title: '', body }),
          previewOfHead: previewText(head),
          previewOfBody: previewText(body),
        }));
      })()`);

      for (const [i, r] of results.entries()) {
        const what = ids.get(r.id);
        assert.ok(!('body' in rows[i]), what);
        // The store's white space is JavaScript's: the head starts the body trimmed.
        assert.ok(prompts[i].body.trimStart().startsWith(rows[i].head), what);
        assert.equal(r.titleOfHead, r.titleOfBody, what);
        // The head holds the body's first 512 bytes or more: a preview that
        // fits is whole, a longer one is cut short.
        if (new TextEncoder().encode(r.previewOfBody).length <= 500) {
          assert.equal(r.previewOfHead, r.previewOfBody, what);
        } else {
          assert.ok(r.previewOfBody.startsWith(r.previewOfHead), what);
        }
      }
      assert.ok(results.some((r) => r.titleOfBody.endsWith('\u2026')), 'some titles are cut');
    } finally {
      await context.close();
    }
  });
});
