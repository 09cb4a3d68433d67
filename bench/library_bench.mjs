// The library window with a large store, in the harness under headless Chromium:
// the first load of the page, each keystroke in the search field until the
// list shows its result, a click on a row until the editor shows that prompt,
// and the frame rate while the whole list is scrolled. Prints figures; it is
// not a test. (bench/desktop_bench.sh measures the last two in the real window.)
//
//   node bench/library_bench.mjs /path/to/corvella-harness [prompts=10000]
import { launchBrowser, startHarness } from '../tests/e2e/harness.mjs';

const binary = process.argv[2] ?? process.env.CORVELLA_HARNESS;
const count = Number(process.argv[3] ?? 10_000);
if (!binary) {
  console.error('usage: node bench/library_bench.mjs /path/to/corvella-harness [prompts]');
  process.exit(2);
}
process.env.CORVELLA_HARNESS = binary;

const LOADS = 5;
// Typed one character at a time, then cleared; each character is one sample.
const QUERIES = ['review', 'prompt 12', 'letter about', 'zzz'];
const EDITOR_OPENS = 20;
const SCROLL_PX = Number(process.env.SCROLL_PX ?? 300);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const figures = (values) =>
  `median ${median(values).toFixed(1)} ms, min ${Math.min(...values).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms (n=${values.length})`;

const harness = await startHarness(['--seed-prompts', String(count)]);
const browser = await launchBrowser();
try {
  const context = await browser.newContext({
    viewport: { width: 1100, height: 720 },
    // Chromium offers brotli, which the harness's HTTP server then applies at its slowest
    // setting (seconds per megabyte of prompts). The application's own bridge does not
    // compress at all, so the benchmark keeps to gzip: CORVELLA_BENCH_BROTLI=1 measures with it.
    ...(process.env.CORVELLA_BENCH_BROTLI ? {} : { extraHTTPHeaders: { 'Accept-Encoding': 'gzip, deflate' } }),
  });
  // Notes when each bridge answer has arrived, so the page's own work after it can be told apart.
  // Also notes each list call's sending and answer, so a keystroke is timed until its own list is in.
  await context.addInitScript(() => {
    const original = window.fetch.bind(window);
    window.__listCalls = [];
    window.fetch = async (...args) => {
      const [url, init] = args;
      const listCall =
        String(url).startsWith('/invoke') && String(init?.body ?? '').includes('"store.list_prompt_rows"')
          ? { sent: performance.now(), answered: null }
          : null;
      if (listCall) window.__listCalls.push(listCall);
      const response = await original(...args);
      const text = response.text.bind(response);
      response.text = async () => {
        const body = await text();
        window.__answeredAt = performance.now();
        if (listCall) listCall.answered = window.__answeredAt;
        return body;
      };
      return response;
    };
  });
  const page = await context.newPage();
  const url = `${harness.url}/index.html?label=main`;

  // First load: from navigation start until the first rows are on screen and the counts are in.
  const loads = [];
  for (let i = 0; i < LOADS; i++) {
    await page.goto(url);
    loads.push(
      await page.evaluate(
        (expected) =>
          new Promise((resolve) => {
            const check = () => {
              const count = document.querySelector('.library-titlebar-count')?.textContent;
              if (document.querySelector('.library-item') && count === `${expected} prompts`) {
                requestAnimationFrame(() => resolve(performance.now()));
              } else {
                requestAnimationFrame(check);
              }
            };
            check();
          }),
        count,
      ),
    );
  }
  const rows = await page.locator('.library-list-row').count();
  const listHeight = await page.locator('.library-list').evaluate((e) => e.getBoundingClientRect().height);

  // The same store call made directly, without the page: what the transport and store alone take.
  const rawCall = (search) =>
    page.evaluate(async (text) => {
      const started = performance.now();
      const rows = await window.__corvella.invoke('store.list_prompts', { search: text, collection_id: null, tag_ids: null });
      return [performance.now() - started, rows.length];
    }, search);
  const [rawAll] = await rawCall(null);
  const rawCount = await page.evaluate(async () => {
    const started = performance.now();
    await window.__corvella.invoke('store.count_prompts', { collection_id: null });
    return performance.now() - started;
  });

  // Keystrokes: the input event's time until the list for that text is drawn.
  const keystrokes = [];
  const raws = [];
  const afterAnswer = [];
  for (const query of QUERIES) {
    for (let n = 1; n <= query.length; n++) {
      const text = query.slice(0, n);
      const [raw] = await rawCall(text.trim() === '' ? null : text.trim());
      raws.push(raw);
      const [total, after] = await page.evaluate(
          (value) =>
            new Promise((resolve) => {
              const field = document.querySelector('.library-search');
              const started = performance.now();
              field.value = value;
              field.dispatchEvent(new Event('input', { bubbles: true }));
              const check = () => {
                // The list keeps its rows while it reloads: done once the keystroke's list call is answered.
                const asked = window.__listCalls.filter((call) => call.sent >= started);
                const answered = asked.length > 0 && asked.every((call) => call.answered !== null);
                // A search matching nothing shows the empty list's hint instead of the list.
                const shown = document.querySelector('.library-list') || document.querySelector('.library-list-empty');
                if (answered && !document.querySelector('.library-loading') && shown) {
                  // The frame after the change is the one that shows it.
                  requestAnimationFrame(() => resolve([performance.now() - started, performance.now() - window.__answeredAt]));
                } else {
                  requestAnimationFrame(check);
                }
              };
              requestAnimationFrame(check);
            }),
          text,
        );
      keystrokes.push(total);
      afterAnswer.push(after);
    }
    await page.locator('.library-search').fill('');
    await page.locator('.library-item').first().waitFor();
  }

  // The welcome card dismissed, as a returning user has: over the list it
  // would be what the clicks and the scrolled frames below hit.
  const welcome = page.locator('.welcome-cta');
  if (await welcome.count()) await welcome.click();

  // A click on a row to the editor drawn with that prompt (title, body and the
  // row marked, then the next frame painted), rows in turn, never the open one.
  const editorOpens = await page.evaluate(async (n) => {
    const drawn = () => new Promise((r) => requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => r(performance.now());
      channel.port2.postMessage(0);
    }));
    const times = [];
    for (let i = 0; i < n; i++) {
      const rows = [...document.querySelectorAll('.library-item:not(.active)')].slice(0, 8);
      const row = rows[i % rows.length];
      const id = row.dataset.promptId;
      const record = await window.__corvella.invoke('store.get_prompt', { id: Number(id) });
      const shown = () => document.querySelector('.library-item.active')?.dataset.promptId === id &&
        document.querySelector('.library-detail-title-editable')?.value === (record.title ?? '') &&
        document.querySelector('.library-detail-body-editable')?.value === (record.body ?? '');
      const started = performance.now();
      const opened = new Promise((resolve) => {
        const observer = new MutationObserver(() => { if (shown()) { observer.disconnect(); resolve(); } });
        observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
      });
      row.click();
      await opened;
      times.push((await drawn()) - started);
      await new Promise((r) => setTimeout(r, 100));
    }
    return times;
  }, EDITOR_OPENS);

  // The whole list scrolled from top to bottom, SCROLL_PX a frame: frames a second,
  // and frames that showed no row at the top, middle or bottom of the list. The
  // list grows a window at a time as it nears its end: a scroll that reaches the
  // end waits there for more rows (those frames count, as a user would wait), and
  // the whole list is scrolled once a second passes with none.
  const scroll = await page.evaluate(async (step) => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const list = document.querySelector('.library-prompts-section');
    list.scrollTop = 0;
    await frame();
    await frame();
    const box = list.getBoundingClientRect();
    const x = box.left + box.width / 2;
    const probes = [box.top + 4, box.top + box.height / 2, box.bottom - 4];
    const stamps = [];
    let blank = 0, stalled = 0, waits = 0;
    await new Promise((resolve) => {
      const tick = (t) => {
        stamps.push(t);
        if (!stalled && probes.some((y) => !document.elementFromPoint(x, y)?.closest('.library-item'))) blank++;
        const end = list.scrollHeight - list.clientHeight;
        if (list.scrollTop >= end - 1) {
          if (++stalled > 60) {
            stamps.splice(stamps.length - stalled);
            return resolve();
          }
        } else {
          waits += stalled;
          stalled = 0;
        }
        list.scrollTop = Math.min(end, list.scrollTop + step);
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    const gaps = stamps.slice(1).map((t, i) => t - stamps[i]).sort((a, b) => a - b);
    return {
      fps: (stamps.length - 1) / ((stamps[stamps.length - 1] - stamps[0]) / 1000),
      frames: stamps.length, p95: gaps[Math.floor(gaps.length * 0.95)], blank, waits,
      height: list.scrollHeight,
    };
  }, SCROLL_PX);

  console.log(`library window, ${count} prompts, harness + headless Chromium`);
  console.log(`  first load to rows shown:        ${figures(loads)}  (target: <= 300 ms)`);
  console.log(`  search keystroke to list shown:  ${figures(keystrokes)}  (target: median <= 50 ms)`);
  console.log(`  the same store calls alone:      ${figures(raws)}`);
  console.log(`  page's own work after the answer: ${figures(afterAnswer)}  (parse, sort, render, next frame)`);
  console.log(`  store call alone, all ${count} prompts: ${rawAll.toFixed(1)} ms; count_prompts: ${rawCount.toFixed(1)} ms`);
  console.log(`  rows in the DOM at rest: ${rows}; list height ${Math.round(listHeight)} px for ${count} prompts`);
  console.log(`  click on a row to the editor drawn: ${figures(editorOpens)}  (target: <= 16 ms)`);
  console.log(`  scrolling the whole list, ${SCROLL_PX} px a frame: ${scroll.fps.toFixed(1)} frames/s over ${scroll.frames} frames ` +
    `(${Math.round(scroll.height)} px), p95 frame ${scroll.p95.toFixed(1)} ms, ${scroll.blank} frames with a gap, ` +
    `${scroll.waits} waiting for rows  (target: 60 frames/s)`);
} finally {
  await browser.close();
  await harness.stop();
}
