// The quick-search panel with a large store, in the harness under headless
// Chromium: from a keystroke in the search field to the rendered rows of its
// answer. Prints figures; it is not a test.
//
//   node bench/spotlight_bench.mjs /path/to/corvella-harness [prompts=10000]
import { launchBrowser, startHarness } from '../tests/e2e/harness.mjs';

const binary = process.argv[2] ?? process.env.CORVELLA_HARNESS;
const count = Number(process.argv[3] ?? 10_000);
if (!binary) {
  console.error('usage: node bench/spotlight_bench.mjs /path/to/corvella-harness [prompts]');
  process.exit(2);
}
process.env.CORVELLA_HARNESS = binary;

// Store calls in flight while seeding; the database worker takes them in turn.
const SEED_CONCURRENCY = 32;
const WORDS = ['review', 'summary', 'letter', 'translate', 'refactor', 'explain', 'outline', 'critique'];
// Typed one character at a time; each character whose rows differ from the
// previous ones is one sample (an unchanged list has nothing to wait for).
// A keystroke whose rows are not drawn by then counts as given up.
const GIVE_UP_MS = 5_000;
const QUERIES = ['4712', '9305', '1864', '7029', '5561', '2398', '8146', '3670', '6283', '0957'];

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

const harness = await startHarness();
const browser = await launchBrowser();
try {
  let id = 0;
  const invoke = async (cmd, args) => {
    const response = await fetch(`${harness.url}/invoke?label=main`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ id: ++id, cmd, args }),
    });
    const answer = await response.json();
    if (!answer.ok) throw new Error(`${cmd}: ${answer.error}`);
    return answer.value;
  };
  const seedStart = performance.now();
  let next = 0;
  await Promise.all(
    Array.from({ length: SEED_CONCURRENCY }, async () => {
      while (next < count) {
        const i = next++;
        const word = WORDS[i % WORDS.length];
        await invoke('store.create_prompt', {
          title: `${word} ${i}`,
          body: `Please ${word} about ${i} the following text.\nSecond line ${i}.`,
          collection_id: null,
        });
      }
    }),
  );
  console.log(`seeded ${count} prompts in ${((performance.now() - seedStart) / 1000).toFixed(1)} s`);

  const page = await (await browser.newContext()).newPage();
  await page.goto(`${harness.url}/spotlight.html`);
  await page.locator('.spotlight-result-item').first().waitFor();

  // In the page: for each prefix, the rows it should show are asked for first
  // (untimed), then the prefix is typed and timed until those rows are drawn.
  const samples = await page.evaluate(async ({ queries, giveUpMs }) => {
    const input = document.querySelector('.spotlight-search-input');
    const { invoke } = window.__corvella;
    const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const shownTitles = () => [...document.querySelectorAll('.spotlight-result-title')].map((e) => e.textContent);
    const out = [];
    let previous = JSON.stringify(shownTitles());
    for (const query of queries) {
      for (let n = 1; n <= query.length; n++) {
        const text = query.slice(0, n);
        const expected = (await invoke('store.list_prompts', { search: text.trim() || null, collection_id: null, tag_ids: null }))
          .slice(0, 8)
          .map((p) => p.title);
        const want = JSON.stringify(expected);
        const changes = want !== previous;
        previous = want;
        const start = performance.now();
        input.value = text;
        input.dispatchEvent(new Event('input', { bubbles: true }));
        const drawn = () => JSON.stringify(shownTitles()) === want || (expected.length === 0 && document.querySelector('.spotlight-empty'));
        // The DOM holds the answer's rows ... (or the sample is given up).
        await new Promise((resolve) => {
          if (drawn()) return resolve();
          setTimeout(resolve, giveUpMs);
          const observer = new MutationObserver(() => {
            if (!drawn()) return;
            observer.disconnect();
            resolve();
          });
          observer.observe(document.body, { subtree: true, childList: true, characterData: true });
        });
        const dom = performance.now() - start;
        if (!drawn()) {
          out.push({ gaveUp: true });
          continue;
        }
        // ... and the next frame paints them.
        await nextFrame();
        if (changes) out.push({ dom, frame: performance.now() - start });
      }
      input.value = '';
      input.dispatchEvent(new Event('input', { bubbles: true }));
      previous = JSON.stringify((await invoke('store.list_prompts', { search: null, collection_id: null, tag_ids: null })).slice(0, 8).map((p) => p.title));
      await new Promise((resolve) => {
        const check = () => (JSON.stringify(shownTitles()) === previous ? resolve() : requestAnimationFrame(check));
        check();
      });
    }
    return out;
  }, { queries: QUERIES, giveUpMs: GIVE_UP_MS });
  const gaveUp = samples.filter((sample) => sample.gaveUp).length;
  if (gaveUp) console.log(`${gaveUp} keystrokes did not show their rows within ${GIVE_UP_MS} ms`);
  for (const [what, key] of [['rows in the DOM', 'dom'], ['next frame', 'frame']]) {
    const values = samples.filter((sample) => !sample.gaveUp).map((sample) => sample[key]);
    console.log(
      `panel search at ${count} prompts, keystroke to ${what}: median ${median(values).toFixed(1)} ms, ` +
        `p90 ${percentile(values, 0.9).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms (n=${values.length})`,
    );
  }
} finally {
  await browser.close();
  await harness.stop();
}
