// Shared set-up of the popover, settings and welcome tests: one harness and
// browser per test file, with the harness's bridge and test endpoints.
import { WAIT_MS, useHarnessAndBrowser } from './harness.mjs';

export const TEST_TIMEOUT_MS = 90_000;
export { WAIT_MS };

export function useHarness(extraArgs = []) {
  const env = useHarnessAndBrowser(extraArgs);

  const post = async (path, body) => {
    const response = await fetch(`${env.harness.url}${path}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`${path}: HTTP ${response.status} ${await response.text()}`);
    return response.json();
  };
  let nextId = 1;
  const invoke = async (cmd, args = {}, label = 'main') => {
    const answer = await post(`/invoke?label=${label}`, { id: nextId++, cmd, args });
    if (!answer.ok) throw new Error(`${cmd}: ${answer.error}`);
    return answer.value;
  };
  const emptyStore = async () => {
    for (const collection of await invoke('store.list_collections')) {
      await invoke('store.delete_collection', { id: collection.id });
    }
    const live = await invoke('store.list_prompts', { search: null, collection_id: null, tag_ids: null });
    const trashed = await invoke('store.list_trashed_prompts');
    for (const prompt of [...live, ...trashed]) await invoke('store.purge_prompt', { id: prompt.id });
  };
  const createPrompt = (title, body, collectionId = null) =>
    invoke('store.create_prompt', { title, body, collection_id: collectionId });
  return { env, post, invoke, emptyStore, createPrompt, state: () => env.harness.state() };
}

/** Records every bridge call the page makes, as {cmd, args}. */
export function recordCalls(page) {
  const calls = [];
  page.on('request', (request) => {
    if (new URL(request.url()).pathname === '/invoke') {
      const { cmd, args } = JSON.parse(request.postData() ?? '{}');
      calls.push({ cmd, args });
    }
  });
  page.on('pageerror', (error) => process.stderr.write(`[page] ${error}\n`));
  return calls;
}

export const callsNamed = (calls, cmd) => calls.filter((call) => call.cmd === cmd);

/**
 * Counts, per command, the bridge answers the page has read (see `answered`).
 * A request seen leaving the page says nothing about when the page acts on its
 * answer; on a loaded machine that can be long after. Add before the page loads.
 */
export function countAnswers(context) {
  return context.addInitScript(() => {
    const fetch = window.fetch.bind(window);
    const counts = {};
    let waiting = 0;
    window.__answered = (cmd) => counts[cmd] ?? 0;
    window.__storeIdle = () => waiting === 0;
    window.fetch = async (url, init) => {
      if (!String(url).startsWith('/invoke')) return fetch(url, init);
      const { cmd } = JSON.parse(init.body);
      waiting += 1;
      let response;
      try {
        response = await fetch(url, init);
      } catch (error) {
        waiting -= 1;
        throw error;
      }
      const text = response.text.bind(response);
      // The page goes on from the answer in the same turn, so a later evaluate sees what it did.
      response.text = async () => {
        const body = await text();
        counts[cmd] = (counts[cmd] ?? 0) + 1;
        waiting -= 1;
        return body;
      };
      return response;
    };
  });
}

/** How many answers to `cmd` the page has read, once countAnswers is in place. */
export const answered = (page, cmd) => page.evaluate((c) => window.__answered(c), cmd);

/**
 * Waits until the page has read the answer to every call it sent (countAnswers
 * in place): a store change it started is then stamped, so moving the store's
 * clock after it gives what follows a newer second.
 */
export const storeIdle = (page, timeout = WAIT_MS) =>
  page.waitForFunction(() => window.__storeIdle(), null, { timeout });

/** Where the tests' page clocks start: page.clock.install({ time: CLOCK_START }). */
export const CLOCK_START = Date.UTC(2026, 0, 1);

/**
 * From here on the page's time moves only when the test says so, however slow
 * the machine. Paused from the start, the page's effects (run after a frame)
 * would never run, so the clock runs until now. It pauses at a fixed time no
 * test reaches: a time read from the page just before could already have
 * passed when the pause arrives ("Cannot fast-forward to the past").
 */
export async function pauseClock(page) {
  await page.clock.pauseAt(CLOCK_START + 3_600_000);
}

/**
 * Answers the page's bridge calls named in `answers` itself (an answer is
 * {value} or {error}, or a function giving one, possibly async); every other
 * call goes to the harness.
 */
export async function answerCalls(page, answers) {
  await page.route('**/invoke?*', async (route) => {
    const call = JSON.parse(route.request().postData() ?? '{}');
    const given = answers[call.cmd];
    if (!given) return route.continue();
    const answer = typeof given === 'function' ? await given(call) : given;
    const json = 'error' in answer ? { id: call.id, ok: false, error: answer.error } : { id: call.id, ok: true, value: answer.value };
    return route.fulfill({ json });
  });
}
