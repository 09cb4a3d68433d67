// Shared set-up of the popover, settings and welcome tests: one harness and
// browser per test file, with the harness's bridge and test endpoints.
import { after, before } from 'node:test';
import { launchBrowser, startHarness } from './harness.mjs';

export const TEST_TIMEOUT_MS = 90_000;
/** Auto-waiting deadline for page conditions; generous for a loaded machine. */
export const WAIT_MS = 15_000;

export function useHarness(extraArgs = []) {
  const env = { harness: null, browser: null };
  before(async () => {
    env.harness = await startHarness(extraArgs);
    env.browser = await launchBrowser();
  });
  after(async () => {
    await env.browser?.close();
    await env.harness?.stop();
  });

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
