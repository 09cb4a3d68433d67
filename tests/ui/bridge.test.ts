// The page-facing module as the web view runs it: a stand-in window with
// WebKit's message handler, and the native side answering through the
// `window.__corvella.receive` entry it evaluates.
import { describe, expect, it, vi } from 'vitest';

const posted: { id: number; cmd: string; args: Record<string, unknown> }[] = [];
vi.stubGlobal('window', {
  location: { pathname: '/index.html', search: '?label=popover' },
  webkit: { messageHandlers: { corvella: { postMessage: (text: string) => void posted.push(JSON.parse(text)) } } },
});
// Imported only now: the module connects to the window when it loads.
const { currentWindow, listen, writeClipboardText } = await import('../../ui/shared/bridge');
const { store } = await import('../../ui/shared/store');

// Plays the native side for the next call: answers it with null and returns what was sent.
async function sent(call: () => Promise<unknown>) {
  const before = posted.length;
  const pending = call();
  expect(posted.length).toBe(before + 1);
  const message = posted[before]!;
  window.__corvella!.receive({ id: message.id, ok: true, value: null });
  await expect(pending).resolves.toBeNull();
  return { cmd: message.cmd, args: message.args };
}

type Case = [name: string, call: () => Promise<unknown>, cmd: string, args: object];

describe('bridge in the web view', () => {
  it('takes the label from the page URL', () => {
    expect(currentWindow.label()).toBe('popover');
    expect(window.__corvella!.label).toBe('popover');
  });

  it('delivers events evaluated into the page to its listeners', async () => {
    const got: unknown[] = [];
    const stop = await listen('focus-changed', (focused) => void got.push(focused));
    window.__corvella!.receive({ event: 'focus-changed', payload: false });
    stop();
    window.__corvella!.receive({ event: 'focus-changed', payload: true });
    expect(got).toEqual([false]);
  });

  it('takes answers and events as JSON text through receiveText, as the web view sends them', async () => {
    const got: unknown[] = [];
    const stop = await listen('focus-changed', (focused) => void got.push(focused));
    window.__corvella!.receiveText('{"event":"focus-changed","payload":true}');
    stop();
    const pending = currentWindow.hide();
    window.__corvella!.receiveText(JSON.stringify({ id: posted.at(-1)!.id, ok: true, value: 'done' }));
    await expect(pending).resolves.toBe('done');
    expect(got).toEqual([true]);
  });

  it.each<Case>([
    ['hide', () => currentWindow.hide(), 'window.hide', {}],
    ['close', () => currentWindow.close(), 'window.close', {}],
    ['minimize', () => currentWindow.minimize(), 'window.minimize', {}],
    ['toggleMaximize', () => currentWindow.toggleMaximize(), 'window.toggle_maximize', {}],
    ['startDragging', () => currentWindow.startDragging(), 'window.start_dragging', {}],
    ['setSize', () => currentWindow.setSize(900, 960), 'window.set_size', { width: 900, height: 960 }],
    ['setBackgroundColor', () => currentWindow.setBackgroundColor(250, 250, 250, 255), 'window.set_background_color',
      { red: 250, green: 250, blue: 250, alpha: 255 }],
    ['writeClipboardText', () => writeClipboardText('a\nb'), 'clipboard.write_text', { text: 'a\nb' }],
  ])('%s sends %s', async (_name, call, cmd, args) => {
    expect(await sent(call)).toEqual({ cmd, args });
  });
});

describe('store operations', () => {
  it.each<Case>([
    ['list all prompts', () => store.listPrompts(), 'list_prompts',
      { search: null, collection_id: null, tag_ids: null, limit: null, order: null, highlight: true }],
    ['search within tags', () => store.listPrompts({ search: 'mail', tagIds: [2, 5] }), 'list_prompts',
      { search: 'mail', collection_id: null, tag_ids: [2, 5], limit: null, order: null, highlight: true }],
    ['the panel\'s most used', () => store.listPrompts({ limit: 8, order: 'relevance' }), 'list_prompts',
      { search: null, collection_id: null, tag_ids: null, limit: 8, order: 'relevance', highlight: true }],
    ['the first rows of a collection', () => store.listPromptRows({ collectionId: 4, limit: 8 }), 'list_prompt_rows',
      { search: null, collection_id: 4, tag_ids: null, limit: 8, offset: null, order: null, highlight: true, after_updated_at: null, after_id: null }],
    ['a later window of a search', () => store.listPromptRows({ search: 'mail', limit: 201, offset: 200 }), 'list_prompt_rows',
      { search: 'mail', collection_id: null, tag_ids: null, limit: 201, offset: 200, order: null, highlight: true, after_updated_at: null, after_id: null }],
    ['the window after a listed row',
      () => store.listPromptRows({ search: 'mail', limit: 201, after: { updatedAt: '2026-03-01 10:00:00', id: 7 } }),
      'list_prompt_rows',
      { search: 'mail', collection_id: null, tag_ids: null, limit: 201, offset: null, order: null, highlight: true, after_updated_at: '2026-03-01 10:00:00', after_id: 7 }],
    ['a use and its search', () => store.recordUse(3, 'paste', 'rev'), 'record_use', { id: 3, kind: 'paste', search: 'rev' }],
    ['a reset of the ranking', () => store.resetRanking(3), 'reset_ranking', { id: 3 }],
    ['the whole trash', () => store.listTrashedPromptRows(), 'list_trashed_prompt_rows', { limit: null, offset: null }],
    ['a window of the trash', () => store.listTrashedPromptRows({ limit: 201, offset: 400 }), 'list_trashed_prompt_rows',
      { limit: 201, offset: 400 }],
    ['every count', () => store.countSummary(), 'count_summary', {}],
    ['update keeping the collection', () => store.updatePrompt(3, { title: 't', body: 'b' }), 'update_prompt',
      { id: 3, title: 't', body: 'b' }],
    ['an edit in a session', () => store.updatePrompt(3, { title: 't', body: 'b', session: 's1' }), 'update_prompt',
      { id: 3, title: 't', body: 'b', session: 's1' }],
    ['a prompt\'s versions', () => store.listVersions(3), 'list_versions', { prompt_id: 3 }],
    ['a version put back', () => store.restoreVersion(3, 2), 'restore_version', { prompt_id: 3, number: 2 }],
    ['a version named', () => store.markVersion(3, 2, 'long articles'), 'mark_version',
      { prompt_id: 3, number: 2, name: 'long articles' }],
    ['update leaving every collection', () => store.updatePrompt(3, { title: 't', body: 'b', collectionId: null }),
      'update_prompt', { id: 3, title: 't', body: 'b', collection_id: null }],
    ['create outside collections', () => store.createPrompt('t', 'b', null), 'create_prompt',
      { title: 't', body: 'b', collection_id: null }],
    ['count all', () => store.countPrompts(null), 'count_prompts', { collection_id: null }],
    ['tag a prompt', () => store.addTagToPrompt(3, 4), 'add_tag_to_prompt', { prompt_id: 3, tag_id: 4 }],
    ['list a prompt\'s tags', () => store.listPromptTags(3), 'list_prompt_tags', { prompt_id: 3 }],
    ['list collections', () => store.listCollections(), 'list_collections', {}],
  ])('%s', async (_case, call, operation, args) => {
    expect(await sent(call)).toEqual({ cmd: `store.${operation}`, args });
  });
});
