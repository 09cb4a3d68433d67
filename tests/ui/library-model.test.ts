// The page routines with a fake store: the orderings and guards that the
// screen cannot show reliably.
import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PROMPT_GONE_MESSAGE } from '../../ui/shared/prompt-gone';
import type { Prompt } from '../../ui/shared/store';
import {
  BLANK_TITLE_REASON,
  GROW_MARGIN_ROWS,
  LibraryModel,
  WINDOW_ROWS,
  SAVE_DEBOUNCE_MS,
  SAVE_RETRY_FIRST_MS,
  SAVE_RETRY_MAX_MS,
  TOAST_MS,
  type EditorState,
  type LibraryDeps,
  type ListState,
  type SidebarState,
  type TrashState,
} from '../../ui/library/model';

const prompt = (id: number, title = `p${id}`): Prompt => ({
  id,
  title,
  body: `${title} body`,
  created_at: '2026-01-01 00:00:00',
  updated_at: '2026-01-01 00:00:00',
  collection_id: null,
  last_copied_at: null,
});

const concerns = (model: LibraryModel) => [model.list, model.editor, model.sidebar, model.trash] as const;

/** Every concern's state in one object, as the page shows it. */
const state = (model: LibraryModel): ListState & EditorState & SidebarState & TrashState =>
  Object.assign({}, ...concerns(model).map((c) => c.store.get()));

/** Sets each field in the store of the concern that owns it. */
function put(model: LibraryModel, patch: Record<string, unknown>) {
  for (const concern of concerns(model)) {
    const own = Object.fromEntries(Object.entries(patch).filter(([key]) => key in concern.store.get()));
    if (Object.keys(own).length > 0) concern.store.set(own as never);
  }
}

/** A promise with its resolve exposed, to answer store calls in a chosen order. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function setup(overrides: Partial<LibraryDeps['store']> = {}) {
  vi.useFakeTimers();
  const store = {
    listPromptRows: vi.fn(async () => [] as Prompt[]),
    listTrashedPromptRows: vi.fn(async () => [] as Prompt[]),
    getPrompt: vi.fn(async (id: number) => prompt(id)),
    trashPrompt: vi.fn(async () => null),
    restorePrompt: vi.fn(async () => null),
    listCollections: vi.fn(async () => []),
    countSummary: vi.fn(async () => ({ all: 0, trash: 0, collections: [] })),
    listTagsInUse: vi.fn(async () => []),
    listPromptTags: vi.fn(async () => []),
    ...overrides,
  } as unknown as LibraryDeps['store'];
  const model = new LibraryModel(
    {
      store,
      copyPromptBody: vi.fn(async () => null),
      confirm: () => true,
      applyTheme: vi.fn(),
      setTimeout: (run, ms) => setTimeout(run, ms),
      clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    },
    'light',
  );
  return { model, store };
}

describe('library routines', () => {
  it('typing while a list loads asks once more, for the newest text, and never shows an outdated answer', async () => {
    const first = deferred<Prompt[]>();
    const second = deferred<Prompt[]>();
    const listPromptRows = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const { model } = setup({ listPromptRows });
    model.list.setSearch('a');
    model.list.setSearch('ab');
    model.list.setSearch('abc');
    expect(listPromptRows.mock.calls.map(([filter]) => filter.search)).toEqual(['a']);
    first.resolve([prompt(1, 'a'), prompt(2, 'abc')]);
    await vi.waitFor(() => expect(listPromptRows).toHaveBeenCalledTimes(2));
    expect(listPromptRows.mock.calls[1][0].search).toBe('abc');
    expect(state(model).listedPrompts).toEqual([]);
    expect(state(model).loading).toBe(true);
    second.resolve([prompt(2, 'abc')]);
    await vi.waitFor(() => expect(state(model).listedPrompts.map((p) => p.title)).toEqual(['abc']));
    expect(state(model).loading).toBe(false);
    expect(listPromptRows).toHaveBeenCalledTimes(2);
  });

  it('a reload asked for while one runs settles only once the list shows the newer state', async () => {
    const first = deferred<Prompt[]>();
    const listPromptRows = vi.fn().mockReturnValueOnce(first.promise).mockResolvedValue([prompt(1), prompt(3)]);
    const { model } = setup({ listPromptRows });
    const running = model.list.reload();
    let settled = false;
    const asked = model.list.reload().then(() => (settled = true));
    first.resolve([prompt(1)]);
    await running;
    await asked;
    expect(settled).toBe(true);
    expect(state(model).listedPrompts.map((p) => p.id)).toEqual([1, 3]);
  });

  it('a reload asked for as a load ends is a load of its own, not folded into the ended one', async () => {
    const listPromptRows = vi.fn().mockResolvedValueOnce([prompt(1)]).mockResolvedValue([prompt(1), prompt(2)]);
    const { model } = setup({ listPromptRows });
    let asked = null as Promise<void> | null;
    const stop = model.list.store.subscribe(() => {
      if (asked === null && !model.list.store.get().loading && model.list.store.get().listedPrompts.length === 1) {
        asked = model.list.reload();
      }
    });
    await model.list.reload();
    stop();
    expect(asked === null).toBe(false);
    await asked;
    expect(listPromptRows).toHaveBeenCalledTimes(2);
    expect(state(model).listedPrompts.map((p) => p.id)).toEqual([1, 2]);
  });

  it('the sidebar counts come from one call', async () => {
    const countSummary = vi.fn(async () => ({ all: 5, trash: 2, collections: [{ id: 7, count: 3 }] }));
    const { model } = setup({ countSummary });
    await model.sidebar.reloadCounts();
    expect(countSummary).toHaveBeenCalledTimes(1);
    expect([state(model).allCount, state(model).trashCount, state(model).collectionCounts.get(7)]).toEqual([5, 2, 3]);
  });

  it('a list that empties clears the selection and closes the form', () => {
    const { model } = setup();
    put(model, { listedPrompts: [prompt(1)], selectedId: 1, selectedPrompt: prompt(1), viewMode: 'detail' });
    put(model, { listedPrompts: [] });
    expect([state(model).selectedId, state(model).selectedPrompt, state(model).viewMode]).toEqual([null, null, 'list']);
  });

  it('a second trash replaces the toast and restarts its timer; Undo restores only the second', async () => {
    const { model, store } = setup({ getPrompt: vi.fn(async (id: number) => (id === 2 ? null : prompt(id, 'First'))) });
    await model.trash.trashWithUndo(1, false);
    expect(state(model).toastLabel).toBe('First');
    vi.advanceTimersByTime(TOAST_MS - 1000);
    await model.trash.trashWithUndo(2, false);
    expect([state(model).toastVisible, state(model).toastPromptId, state(model).toastLabel]).toEqual([true, 2, 'Prompt']);
    vi.advanceTimersByTime(TOAST_MS - 1);
    expect(state(model).toastVisible).toBe(true);
    await model.trash.undoTrash();
    expect(store.restorePrompt).toHaveBeenCalledTimes(1);
    expect(store.restorePrompt).toHaveBeenCalledWith(2);
    expect([state(model).toastVisible, state(model).toastPromptId]).toEqual([false, null]);
  });

  it('trashing the selected prompt from the menu clears the selection, another one does not', async () => {
    // The reload after the first trash still lists the selected prompt.
    const { model } = setup({ listPromptRows: vi.fn(async () => [prompt(1)]) } as never);
    put(model, { listedPrompts: [prompt(1), prompt(2)], selectedId: 1, selectedPrompt: prompt(1), viewMode: 'detail' });
    await model.trash.trashWithUndo(2, false);
    expect(state(model).selectedId).toBe(1);
    await model.trash.trashWithUndo(1, false);
    expect([state(model).selectedId, state(model).viewMode]).toEqual([null, 'list']);
  });

  it('a failing store call leaves the state as it was', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { model } = setup({ trashPrompt: vi.fn(async () => Promise.reject(new Error('disk full'))) });
    put(model, { listedPrompts: [prompt(1)], selectedId: 1, selectedPrompt: prompt(1), viewMode: 'detail' });
    await model.trash.trashWithUndo(1, true);
    expect([state(model).selectedId, state(model).viewMode, state(model).toastVisible]).toEqual([1, 'detail', false]);
    expect(error).toHaveBeenCalled();
  });

  it('the form keeps one of names that differ only in case, and a blank name adds nothing', () => {
    const { model } = setup();
    model.editor.startNewPrompt(null);
    for (const name of ['Work', ' work ', '  ', 'Draft']) model.editor.addPendingTag(name);
    expect(state(model).pendingTags).toEqual(['Work', 'Draft']);
  });
});

describe('failures', () => {
  afterEach(() => vi.restoreAllMocks());
  const BUSY = 'The library is busy: another program is using lumenark.db. Try again in a moment.';

  it('a busy library is told once however many calls fail, and the typed form stays', async () => {
    const busy = async () => {
      throw new Error(BUSY);
    };
    const { model } = setup({ createPrompt: vi.fn(busy), countSummary: vi.fn(busy) } as Partial<LibraryDeps['store']>);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const changes = vi.fn();
    model.editor.startNewPrompt(null);
    put(model, { formTitle: 'Title', formBody: 'Body' });
    await model.editor.createFromForm();
    expect(state(model).failure).toBe(`Creating the prompt failed: ${BUSY}`);
    expect(state(model)).toMatchObject({ viewMode: 'new', formTitle: 'Title', formBody: 'Body' });

    for (const concern of concerns(model)) concern.store.subscribe(changes);
    await model.editor.createFromForm();
    expect(changes).toHaveBeenCalledTimes(0);
    model.trash.dismissFailure();
    expect(state(model).failure).toBeNull();
  });

  it('an oversized body is refused before the store is asked', async () => {
    const createPrompt = vi.fn(async () => 1);
    const { model } = setup({ createPrompt } as Partial<LibraryDeps['store']>);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    model.editor.startNewPrompt(null);
    put(model, { formTitle: 'Title', formBody: 'b'.repeat(4 * 1024 * 1024 + 1) });
    await model.editor.createFromForm();
    expect(createPrompt).toHaveBeenCalledTimes(0);
    expect(state(model).failure).toBe(
      'Creating the prompt failed: The body is too long: 4194305 bytes; the limit is 4 MiB (4194304 bytes).',
    );
  });
});

describe('saving the detail view and creating', () => {
  const open = (model: LibraryModel) =>
    put(model, { listedPrompts: [prompt(1)], selectedId: 1, selectedPrompt: prompt(1), viewMode: 'detail', detailTitle: 'p1', detailBody: 'p1 body' });

  it('typing stores once, after a pause, the last text typed; the fields keep their trailing space', async () => {
    const updatePrompt = vi.fn(async () => null);
    const { model } = setup({ updatePrompt } as never);
    open(model);
    model.editor.editDetail({ detailBody: 'a' });
    await vi.advanceTimersByTimeAsync(SAVE_DEBOUNCE_MS - 1);
    model.editor.editDetail({ detailBody: 'ab ' });
    await vi.advanceTimersByTimeAsync(SAVE_DEBOUNCE_MS - 1);
    expect(updatePrompt.mock.calls).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    await vi.waitFor(() => expect(updatePrompt).toHaveBeenCalledTimes(1));
    expect(updatePrompt).toHaveBeenCalledWith(1, expect.objectContaining({ title: 'p1', body: 'ab', collectionId: null }));
    expect(state(model).detailBody).toBe('ab ');
  });

  it('the saves of one stay on a prompt share a session; leaving it and coming back starts another', async () => {
    const updatePrompt = vi.fn(async (_id: number, _update: { session?: string }) => null);
    const { model } = setup({ updatePrompt } as never);
    put(model, { listedPrompts: [prompt(1), prompt(2)] });
    await model.editor.selectPrompt(1);
    for (const body of ['a', 'ab']) {
      model.editor.editDetail({ detailBody: body });
      await model.editor.saveDetail();
    }
    await model.editor.selectPrompt(2);
    await model.editor.selectPrompt(1);
    model.editor.editDetail({ detailBody: 'abc' });
    await model.editor.saveDetail();
    const sessions = updatePrompt.mock.calls.map(([, update]) => update.session);
    expect(sessions).toHaveLength(3);
    expect(sessions[0]).toBeTruthy();
    expect(sessions[1]).toBe(sessions[0]);
    expect(sessions[2] === sessions[0]).toBe(false);
  });

  it('a save made right after a move, while the list reloads, keeps the new collection', async () => {
    const reloaded = deferred<Prompt[]>();
    const updatePrompt = vi.fn(async () => null);
    const movePromptToCollection = vi.fn(async () => null);
    const listPromptRows = vi.fn(() => reloaded.promise);
    const { model } = setup({ updatePrompt, movePromptToCollection, listPromptRows } as never);
    open(model);
    const moving = model.sidebar.movePromptTo(1, 7);
    await vi.waitFor(() => expect(listPromptRows).toHaveBeenCalled());
    model.editor.editDetail({ detailTitle: 'renamed' });
    const saving = model.editor.saveDetail();
    await vi.waitFor(() => expect(updatePrompt).toHaveBeenCalled());
    expect(updatePrompt).toHaveBeenCalledWith(1, expect.objectContaining({ title: 'renamed', body: 'p1 body', collectionId: 7 }));
    reloaded.resolve([prompt(1)]);
    await moving;
    await saving;
  });

  it('a flush stores pending typing at once and waits for it; without typing it stores nothing', async () => {
    const save = deferred<null>();
    const updatePrompt = vi.fn(() => save.promise);
    const { model } = setup({ updatePrompt } as never);
    open(model);
    await model.editor.flushEdits();
    expect(updatePrompt.mock.calls).toHaveLength(0);
    model.editor.editDetail({ detailTitle: 'new title' });
    let flushed = false;
    const flush = model.editor.flushEdits().then(() => (flushed = true));
    await vi.waitFor(() => expect(updatePrompt).toHaveBeenCalledWith(1, expect.objectContaining({ title: 'new title', body: 'p1 body', collectionId: null })));
    expect(flushed).toBe(false);
    save.resolve(null);
    await flush;
    // The pause's timer was taken over by the flush.
    await vi.advanceTimersByTimeAsync(SAVE_DEBOUNCE_MS);
    expect(updatePrompt).toHaveBeenCalledTimes(1);
  });

  it('Create runs once however often it is pressed; a blank title gives the reason instead', async () => {
    const created = deferred<number>();
    const createPrompt = vi.fn(() => created.promise);
    const { model } = setup({ createPrompt } as never);
    model.editor.startNewPrompt();
    await model.editor.createFromForm();
    expect(state(model).formError).toBe(BLANK_TITLE_REASON);
    model.editor.setFormTitle('Once');
    expect(state(model).formError).toBeNull();
    const presses = [model.editor.createFromForm(), model.editor.createFromForm(), model.editor.createFromForm()];
    created.resolve(7);
    await Promise.all(presses);
    expect(createPrompt).toHaveBeenCalledTimes(1);
  });

  it('of quick selections only the latest opens, whatever order the answers come in', async () => {
    const answers = new Map([1, 2].map((id) => [id, deferred<Prompt>()]));
    const getPrompt = vi.fn((id: number) => answers.get(id)!.promise);
    const { model } = setup({ getPrompt } as never);
    const first = model.editor.selectPrompt(1);
    const second = model.editor.selectPrompt(2);
    await vi.waitFor(() => expect(getPrompt).toHaveBeenCalledTimes(2));
    answers.get(2)!.resolve(prompt(2));
    await second;
    answers.get(1)!.resolve(prompt(1));
    await first;
    expect(state(model).selectedId).toBe(2);
  });
});

describe('listing a view a window at a time', () => {
  type Cursor = { updatedAt: string; id: number };
  type Window = {
    search?: string | null; tagIds?: number[] | null; limit?: number | null; offset?: number | null; after?: Cursor | null;
  };
  /**
   * A store of `count` prompts (ids count..1, newest first, one update time)
   * that answers windows as the real one does; `trash(id)` takes one away.
   */
  const windowedStore = (count: number) => {
    let all = Array.from({ length: count }, (_, i) => prompt(count - i));
    const list = vi.fn(async ({ search = null, limit = null, offset = null, after = null }: Window = {}) => {
      const rows = all.filter((p) => (search === null || p.title.includes(search)) && (after === null || p.id < after.id));
      const from = offset ?? 0;
      return rows.slice(from, limit === null ? undefined : from + limit);
    });
    return { list, trash: (id: number) => { all = all.filter((p) => p.id !== id); } };
  };
  const windowed = (count: number) => windowedStore(count).list;
  const asked = (mock: ReturnType<typeof vi.fn>) =>
    mock.mock.calls.map(([args]) => {
      const { limit = null, offset = null, after = null, search = null } = (args ?? {}) as Window;
      return { limit, offset, after: after?.id ?? null, search };
    });
  const ids = (model: LibraryModel) => state(model).listedPrompts.map((p) => p.id);

  it('asks for a first window, then the next one only once the drawn rows near the listed end, until none follow', async () => {
    const listPromptRows = windowed(450);
    const { model } = setup({ listPromptRows } as never);
    await model.list.reload();
    expect([ids(model).length, state(model).more]).toEqual([WINDOW_ROWS, true]);
    await model.list.reached(WINDOW_ROWS - GROW_MARGIN_ROWS - 1);
    expect(listPromptRows).toHaveBeenCalledTimes(1);
    await model.list.reached(WINDOW_ROWS - GROW_MARGIN_ROWS);
    await model.list.reached(2 * WINDOW_ROWS);
    await model.list.reached(450);
    expect(asked(listPromptRows)).toEqual([
      { limit: WINDOW_ROWS + 1, offset: null, after: null, search: null },
      { limit: WINDOW_ROWS + 1, offset: null, after: 450 - WINDOW_ROWS + 1, search: null },
      { limit: WINDOW_ROWS + 1, offset: null, after: 450 - 2 * WINDOW_ROWS + 1, search: null },
    ]);
    expect(ids(model)).toEqual(Array.from({ length: 450 }, (_, i) => 450 - i));
    expect(state(model).more).toBe(false);
  });

  it('a search lists by relevance, a window at a time counted from the top; "Last updated" goes back to the cursor', async () => {
    const listPromptRows = windowed(450);
    const { model } = setup({ listPromptRows } as never);
    // Every title of the fake store holds "p".
    model.list.setSearch('p');
    await vi.waitFor(() => expect(listPromptRows).toHaveBeenCalledTimes(1));
    await model.list.reload();
    await model.list.reached(WINDOW_ROWS);
    const orders = () => listPromptRows.mock.calls.map(([args]) => (args as { order?: string | null }).order);
    expect(orders().every((order) => order === 'relevance')).toBe(true);
    expect(asked(listPromptRows).at(-1)).toEqual({ limit: WINDOW_ROWS + 1, offset: WINDOW_ROWS, after: null, search: 'p' });
    expect(ids(model)).toEqual(Array.from({ length: 2 * WINDOW_ROWS }, (_, i) => 450 - i));
    model.list.setSortKey('updated');
    await vi.waitFor(() => expect(orders().at(-1)).toBe('updated'));
    await model.list.reload();
    expect(state(model).searchSortKey).toBe('updated');
    // Without a search the list's own sort stays "Last updated", and a new search starts by relevance again.
    model.list.setSearch('');
    expect(state(model).sortKey).toBe('updated');
    model.list.setSearch('P');
    expect(state(model).searchSortKey).toBe('relevance');
  });

  it('a prompt trashed elsewhere above the listed end makes no row of the next window go missing', async () => {
    const { list: listPromptRows, trash } = windowedStore(450);
    const { model } = setup({ listPromptRows } as never);
    await model.list.reload();
    // Another window trashes a listed prompt: counted by rows, the next window would start one row late.
    trash(400);
    await model.list.reached(WINDOW_ROWS);
    expect(ids(model).slice(WINDOW_ROWS - 1, WINDOW_ROWS + 1)).toEqual([450 - WINDOW_ROWS + 1, 450 - WINDOW_ROWS]);
  });

  it('a window that grows while the search changes is dropped; the new search is listed from its first row', async () => {
    const growth = deferred<Prompt[]>();
    const store = windowed(450);
    const listPromptRows = vi.fn((args: Window) => (args.after ? growth.promise : store(args)));
    const { model } = setup({ listPromptRows } as never);
    await model.list.reload();
    let shownStale = false;
    const stop = model.list.store.subscribe(() => {
      shownStale ||= model.list.store.get().listedPrompts.some((p) => p.id === 250);
    });
    const growing = model.list.reached(WINDOW_ROWS);
    model.list.setSearch('p1');
    growth.resolve([prompt(250), prompt(249)]);
    await growing;
    stop();
    expect(shownStale).toBe(false);
    expect(asked(listPromptRows)).toEqual([
      { limit: WINDOW_ROWS + 1, offset: null, after: null, search: null },
      { limit: WINDOW_ROWS + 1, offset: null, after: 450 - WINDOW_ROWS + 1, search: null },
      { limit: WINDOW_ROWS + 1, offset: null, after: null, search: 'p1' },
    ]);
    expect(state(model).listedPrompts.every((p) => p.title.includes('p1'))).toBe(true);
    expect(state(model).loading).toBe(false);
  });

  it('a reload asked for while a window grows runs after it and keeps as many rows as were listed', async () => {
    const growth = deferred<Prompt[]>();
    const store = windowed(450);
    let holdGrowth = false;
    const listPromptRows = vi.fn((args: Window) => (holdGrowth && args.after ? growth.promise : store(args)));
    const { model } = setup({ listPromptRows } as never);
    await model.list.reload();
    await model.list.reached(WINDOW_ROWS);
    expect(ids(model).length).toBe(2 * WINDOW_ROWS);
    holdGrowth = true;
    const growing = model.list.reached(2 * WINDOW_ROWS);
    // An edit: its reload waits for the window under way, whose answer predates the edit.
    const reloading = model.list.reload();
    growth.resolve([prompt(50)]);
    await growing;
    await reloading;
    expect(asked(listPromptRows).slice(2)).toEqual([
      { limit: WINDOW_ROWS + 1, offset: null, after: 450 - 2 * WINDOW_ROWS + 1, search: null },
      { limit: 2 * WINDOW_ROWS + 1, offset: null, after: null, search: null },
    ]);
    expect([ids(model).length, state(model).more]).toEqual([2 * WINDOW_ROWS, true]);
    // A new view starts again from one window.
    model.list.showCollection(3);
    await vi.waitFor(() => expect(listPromptRows).toHaveBeenCalledTimes(5));
    expect(asked(listPromptRows)[4]).toEqual({ limit: WINDOW_ROWS + 1, offset: null, after: null, search: null });
  });

  it.each([
    ['the trash', { showTrash: true }],
    ['a tag filter', { tagFilter: [4] }],
    ['the Title sort', { sortKey: 'title' }],
    ['the Last copied sort', { sortKey: 'copied' }],
  ] as const)('%s lists the whole view at once', async (_name, patch) => {
    const listPromptRows = windowed(450);
    const listTrashedPromptRows = vi.fn(async (_args?: Window) => Array.from({ length: 450 }, (_, i) => prompt(450 - i)));
    const { model } = setup({ listPromptRows, listTrashedPromptRows } as never);
    put(model, patch);
    await model.list.reload();
    const calls = [...asked(listPromptRows), ...asked(listTrashedPromptRows)];
    expect(calls.map(({ limit, offset }) => [limit, offset])).toEqual(calls.map(() => [null, null]));
    expect([ids(model).length, state(model).more]).toEqual([450, false]);
    await model.list.reached(450);
    expect(calls.length).toBe(asked(listPromptRows).length + asked(listTrashedPromptRows).length);
  });

  it('choosing a sort the page does while only some windows are listed lists the whole view; back to Last updated keeps it', async () => {
    const listPromptRows = windowed(450);
    const { model } = setup({ listPromptRows } as never);
    await model.list.reload();
    model.list.setSortKey('title');
    await vi.waitFor(() => expect([ids(model).length, state(model).more]).toEqual([450, false]));
    model.list.setSortKey('updated');
    await model.list.reload();
    expect(asked(listPromptRows)).toEqual([
      { limit: WINDOW_ROWS + 1, offset: null, after: null, search: null },
      { limit: null, offset: null, after: null, search: null },
      { limit: 451, offset: null, after: null, search: null },
    ]);
  });
});

describe('what the user typed', () => {
  afterEach(() => vi.restoreAllMocks());
  const open = (model: LibraryModel, id = 1) =>
    put(model, { listedPrompts: [prompt(id)], selectedId: id, selectedPrompt: prompt(id), viewMode: 'detail', detailTitle: `p${id}`, detailBody: `p${id} body` });
  const gone = async () => Promise.reject(new Error(PROMPT_GONE_MESSAGE));
  const quiet = () => vi.spyOn(console, 'error').mockImplementation(() => {});

  it('the page knows the store\'s word for a prompt that is gone', () => {
    const header = readFileSync(new URL('../../store/row_gone.h', import.meta.url), 'utf8');
    expect(header).toContain(`kPromptGoneMessage = "${PROMPT_GONE_MESSAGE}";`);
  });

  it.each([
    ['the update answers that the prompt is gone', { updatePrompt: vi.fn(gone) }],
    ['the prompt reads as none right after its update', { updatePrompt: vi.fn(async () => null), getPrompt: vi.fn(async () => null) }],
  ])('%s: the pane keeps the typing, offers to save it anew, and the next typing asks nothing', async (_name, overrides) => {
    const { model, store } = setup(overrides as never);
    open(model);
    model.editor.editDetail({ detailTitle: 'typed title' });
    await model.editor.flushEdits();
    expect(state(model)).toMatchObject({ selectedGone: true, selectedId: 1, viewMode: 'detail', detailTitle: 'typed title', detailBody: 'p1 body' });
    expect(state(model).selectedPrompt?.id).toBe(1);
    const asked = (store.updatePrompt as ReturnType<typeof vi.fn>).mock.calls.length;
    model.editor.editDetail({ detailBody: 'more typing' });
    await vi.advanceTimersByTimeAsync(SAVE_RETRY_MAX_MS);
    await model.editor.flushEdits();
    expect((store.updatePrompt as ReturnType<typeof vi.fn>).mock.calls.length).toBe(asked);
    // Its row goes from the list, or the pane with it: the pane stays.
    put(model, { listedPrompts: [] });
    expect(state(model)).toMatchObject({ selectedId: 1, viewMode: 'detail', detailBody: 'more typing' });
    // Choosing it again (its row is still listed) does not read it as none.
    await model.editor.selectPrompt(1);
    expect(state(model)).toMatchObject({ selectedGone: true, detailBody: 'more typing' });
  });

  it('Save as New Prompt stores the typed title and body with the tags and a collection still there, and edits it on', async () => {
    const createPrompt = vi.fn(async () => 8);
    const getOrCreateTag = vi.fn(async (name: string) => (name === 'work' ? 20 : 21));
    const addTagToPrompt = vi.fn(async () => null);
    const listCollections = vi.fn(async () => [{ id: 3, name: 'Kept', created_at: '' }]);
    const { model } = setup({ updatePrompt: vi.fn(gone), createPrompt, getOrCreateTag, addTagToPrompt, listCollections } as never);
    put(model, {
      listedPrompts: [prompt(1)], selectedId: 1, selectedPrompt: { ...prompt(1), collection_id: 3 }, viewMode: 'detail',
      detailTitle: 'p1', detailBody: 'p1 body', selectedTags: [{ id: 1, name: 'work' }, { id: 2, name: 'draft' }],
    });
    model.editor.editDetail({ detailTitle: '  Kept title ', detailBody: 'kept body\n' });
    await model.editor.flushEdits();
    await model.editor.saveGoneAsNew();
    expect(createPrompt).toHaveBeenCalledWith('Kept title', 'kept body', 3);
    expect(addTagToPrompt.mock.calls).toEqual([[8, 20], [8, 21]]);
    expect(state(model)).toMatchObject({ selectedId: 8, selectedGone: false, editedId: 8, viewMode: 'detail', detailTitle: '  Kept title ' });
  });

  it('Save as New Prompt files the prompt in no collection when its collection is gone too', async () => {
    const createPrompt = vi.fn(async () => 8);
    const { model } = setup({ updatePrompt: vi.fn(gone), createPrompt } as never);
    put(model, { listedPrompts: [prompt(1)], selectedId: 1, selectedPrompt: { ...prompt(1), collection_id: 3 }, viewMode: 'detail', detailTitle: 'p1', detailBody: 'b' });
    model.editor.editDetail({ detailTitle: 'x' });
    await model.editor.flushEdits();
    await model.editor.saveGoneAsNew();
    expect(createPrompt).toHaveBeenCalledWith('x', 'b', null);
  });

  it('a prompt found gone as another is chosen stays in the pane; a second choice leaves it', async () => {
    const { model } = setup({ updatePrompt: vi.fn(gone) } as never);
    open(model);
    model.editor.editDetail({ detailTitle: 'typed' });
    await model.editor.selectPrompt(2);
    expect(state(model)).toMatchObject({ selectedId: 1, selectedGone: true, detailTitle: 'typed' });
    await model.editor.selectPrompt(2);
    expect(state(model)).toMatchObject({ selectedId: 2, selectedGone: false, detailTitle: 'p2' });
  });

  it('a failed save is tried again on its own, after 1 s, 2 s, 4 s and so on, capped, until the store writes', async () => {
    quiet();
    let failing = true;
    const updatePrompt = vi.fn(async () => {
      if (failing) throw new Error('database or disk is full');
      return null;
    });
    const { model } = setup({ updatePrompt } as never);
    open(model);
    model.editor.editDetail({ detailBody: 'typed before the disk filled' });
    await vi.advanceTimersByTimeAsync(SAVE_DEBOUNCE_MS);
    await vi.waitFor(() => expect(updatePrompt).toHaveBeenCalledTimes(1));
    expect(state(model).failure).toBe('Saving the prompt failed: database or disk is full');
    expect(state(model).unsavedReason).toBe('database or disk is full');
    // Each try's time, in steps of a tenth of a second.
    const tries = [Date.now()];
    while (tries.length < 8) {
      const asked = updatePrompt.mock.calls.length;
      await vi.advanceTimersByTimeAsync(100);
      if (updatePrompt.mock.calls.length > asked) tries.push(Date.now());
      expect(Date.now() - tries[0]!).toBeLessThan(200_000);
    }
    const waits = tries.slice(1).map((at, i) => Math.round((at - tries[i]!) / 1000) * 1000);
    expect(waits).toEqual([1, 2, 4, 8, 16, 30, 30].map((s) => s * 1000));
    expect(waits[0]).toBe(SAVE_RETRY_FIRST_MS);
    // Told once: the tries that follow do not bring back a dismissed notice.
    model.trash.dismissFailure();
    failing = false;
    await vi.advanceTimersByTimeAsync(SAVE_RETRY_MAX_MS);
    expect(updatePrompt).toHaveBeenLastCalledWith(1, expect.objectContaining({ title: 'p1', body: 'typed before the disk filled', collectionId: null }));
    expect(state(model)).toMatchObject({ failure: null, unsavedReason: null });
    // Stored: no more tries.
    const calls = updatePrompt.mock.calls.length;
    await vi.advanceTimersByTimeAsync(10 * SAVE_RETRY_MAX_MS);
    expect(updatePrompt).toHaveBeenCalledTimes(calls);
  });

  it('a store that writes again takes the failed save at the next try; its notice goes', async () => {
    quiet();
    const updatePrompt = vi.fn().mockRejectedValueOnce(new Error('disk I/O error')).mockResolvedValue(null);
    const { model } = setup({ updatePrompt } as never);
    open(model);
    model.editor.editDetail({ detailBody: 'typed' });
    await vi.advanceTimersByTimeAsync(SAVE_DEBOUNCE_MS);
    await vi.waitFor(() => expect(state(model).failure).toBe('Saving the prompt failed: disk I/O error'));
    await vi.advanceTimersByTimeAsync(SAVE_RETRY_FIRST_MS);
    await vi.waitFor(() => expect(updatePrompt).toHaveBeenCalledTimes(2));
    await vi.waitFor(() => expect(state(model)).toMatchObject({ failure: null, unsavedReason: null }));
  });

  it('a flush (focus loss, quit) tries a failed save at once, without waiting for the next try', async () => {
    quiet();
    const updatePrompt = vi.fn().mockRejectedValueOnce(new Error('disk I/O error')).mockResolvedValue(null);
    const { model } = setup({ updatePrompt } as never);
    open(model);
    model.editor.editDetail({ detailBody: 'typed' });
    await model.editor.flushEdits();
    expect(updatePrompt).toHaveBeenCalledTimes(1);
    await model.editor.flushEdits();
    expect(updatePrompt).toHaveBeenCalledTimes(2);
    expect(updatePrompt).toHaveBeenLastCalledWith(1, expect.objectContaining({ title: 'p1', body: 'typed', collectionId: null }));
    await model.editor.flushEdits();
    expect(updatePrompt).toHaveBeenCalledTimes(2);
  });

  it('typing whose save failed is kept when another prompt is chosen, shown when it is chosen again, and stored later', async () => {
    quiet();
    let failing = true;
    const updatePrompt = vi.fn(async () => {
      if (failing) throw new Error('disk I/O error');
      return null;
    });
    const { model } = setup({ updatePrompt } as never);
    open(model);
    model.editor.editDetail({ detailBody: 'typed in one' });
    await model.editor.selectPrompt(2);
    expect(state(model)).toMatchObject({ selectedId: 2, detailBody: 'p2 body', unsavedReason: null });
    await model.editor.selectPrompt(1);
    expect(state(model)).toMatchObject({ selectedId: 1, detailBody: 'typed in one', unsavedReason: 'disk I/O error', editedId: 1 });
    failing = false;
    await vi.advanceTimersByTimeAsync(SAVE_RETRY_MAX_MS);
    expect(updatePrompt).toHaveBeenLastCalledWith(1, expect.objectContaining({ title: 'p1', body: 'typed in one', collectionId: null }));
    expect(state(model).unsavedReason).toBeNull();
  });

  it('after the library changed outside (a restore), typing is never stored over another prompt that took its id', async () => {
    quiet();
    const updatePrompt = vi.fn(async () => null);
    // The restored library holds another prompt under id 1, made at another time.
    const getPrompt = vi.fn(async (id: number) => ({ ...prompt(id, 'Another prompt'), created_at: '2020-05-05 05:05:05' }));
    const { model } = setup({ updatePrompt, getPrompt } as never);
    open(model);
    model.editor.editDetail({ detailTitle: 'typed before the restore' });
    await model.libraryChanged();
    await model.editor.flushEdits();
    expect(updatePrompt).toHaveBeenCalledTimes(0);
    expect(state(model)).toMatchObject({ selectedId: 1, selectedGone: true, detailTitle: 'typed before the restore' });
  });

  it('after the library changed outside, an open prompt not typed into shows what its id holds now, or closes', async () => {
    const getPrompt = vi.fn(async (id: number) => ({ ...prompt(id, 'Another prompt'), created_at: '2020-05-05 05:05:05' }));
    const { model } = setup({ getPrompt, listPromptRows: vi.fn(async () => [prompt(1), prompt(2)]) } as never);
    open(model);
    await model.libraryChanged();
    await vi.waitFor(() => expect(state(model)).toMatchObject({ selectedId: 1, selectedGone: false, detailTitle: 'Another prompt' }));
    getPrompt.mockResolvedValue(null as never);
    await model.libraryChanged();
    expect(state(model)).toMatchObject({ selectedId: null, viewMode: 'list' });
  });

  it('the prompt being edited stays selected when its view stops listing it, until the view changes', async () => {
    const updatePrompt = vi.fn(async () => null);
    // The search no longer finds it once its title changed.
    const listPromptRows = vi.fn(async () => [] as Prompt[]);
    const { model } = setup({ updatePrompt, listPromptRows } as never);
    put(model, { searchText: 'ELI5' });
    await model.list.reload();
    put(model, { listedPrompts: [prompt(1, 'ELI5')], selectedId: 1, selectedPrompt: prompt(1, 'ELI5'), viewMode: 'detail', detailTitle: 'ELI5', detailBody: 'b' });
    model.editor.editDetail({ detailTitle: 'Explain simply' });
    await model.editor.flushEdits();
    expect(state(model).listedPrompts).toEqual([]);
    expect(state(model)).toMatchObject({ selectedId: 1, editedId: 1, viewMode: 'detail', detailTitle: 'Explain simply' });
    const listed = listPromptRows.mock.calls.length;
    model.list.setSearch('');
    await vi.waitFor(() => expect(listPromptRows.mock.calls.length).toBeGreaterThan(listed));
    expect(state(model).editedId).toBeNull();
  });
});
