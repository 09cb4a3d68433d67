// The page routines with a fake store: the orderings and guards that the
// screen cannot show reliably.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Prompt } from '../../ui/shared/store';
import { LibraryModel, TOAST_MS, type LibraryDeps } from '../../ui/library/model';

const prompt = (id: number, title = `p${id}`): Prompt => ({
  id,
  title,
  body: `${title} body`,
  created_at: '2026-01-01 00:00:00',
  updated_at: '2026-01-01 00:00:00',
  collection_id: null,
  last_copied_at: null,
});

/** A promise with its resolve exposed, to answer store calls in a chosen order. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function setup(overrides: Partial<LibraryDeps['store']> = {}) {
  vi.useFakeTimers();
  const store = {
    listPrompts: vi.fn(async () => [] as Prompt[]),
    listTrashedPrompts: vi.fn(async () => [] as Prompt[]),
    getPrompt: vi.fn(async (id: number) => prompt(id)),
    trashPrompt: vi.fn(async () => null),
    restorePrompt: vi.fn(async () => null),
    listCollections: vi.fn(async () => []),
    countPrompts: vi.fn(async () => 0),
    countTrashedPrompts: vi.fn(async () => 0),
    listTagsInUse: vi.fn(async () => []),
    listPromptTags: vi.fn(async () => []),
    ...overrides,
  } as unknown as LibraryDeps['store'];
  const model = new LibraryModel(
    {
      store,
      writeClipboardText: vi.fn(async () => null),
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
  it('drops a list that answers an outdated search', async () => {
    const first = deferred<Prompt[]>();
    const second = deferred<Prompt[]>();
    const listPrompts = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const { model } = setup({ listPrompts });
    model.setSearch('a');
    model.setSearch('ab');
    expect(listPrompts.mock.calls.map(([filter]) => filter.search)).toEqual(['a', 'ab']);
    second.resolve([prompt(2, 'ab')]);
    await vi.waitFor(() => expect(model.s.listedPrompts.map((p) => p.title)).toEqual(['ab']));
    first.resolve([prompt(1, 'a'), prompt(2, 'ab')]);
    await first.promise;
    await Promise.resolve();
    expect(model.s.listedPrompts.map((p) => p.title)).toEqual(['ab']);
    expect(model.s.loading).toBe(false);
  });

  it('a list that empties clears the selection and closes the form', () => {
    const { model } = setup();
    model.set({ listedPrompts: [prompt(1)], selectedId: 1, selectedPrompt: prompt(1), viewMode: 'detail' });
    model.set({ listedPrompts: [] });
    expect([model.s.selectedId, model.s.selectedPrompt, model.s.viewMode]).toEqual([null, null, 'list']);
  });

  it('a second trash replaces the toast and restarts its timer; Undo restores only the second', async () => {
    const { model, store } = setup({ getPrompt: vi.fn(async (id: number) => (id === 2 ? null : prompt(id, 'First'))) });
    await model.trashWithUndo(1, false);
    expect(model.s.toastLabel).toBe('First');
    vi.advanceTimersByTime(TOAST_MS - 1000);
    await model.trashWithUndo(2, false);
    expect([model.s.toastVisible, model.s.toastPromptId, model.s.toastLabel]).toEqual([true, 2, 'Prompt']);
    vi.advanceTimersByTime(TOAST_MS - 1);
    expect(model.s.toastVisible).toBe(true);
    await model.undoTrash();
    expect(store.restorePrompt).toHaveBeenCalledTimes(1);
    expect(store.restorePrompt).toHaveBeenCalledWith(2);
    expect([model.s.toastVisible, model.s.toastPromptId]).toEqual([false, null]);
  });

  it('trashing the selected prompt from the menu clears the selection, another one does not', async () => {
    // The reload after the first trash still lists the selected prompt.
    const { model } = setup({ listPrompts: vi.fn(async () => [prompt(1)]) });
    model.set({ listedPrompts: [prompt(1), prompt(2)], selectedId: 1, selectedPrompt: prompt(1), viewMode: 'detail' });
    await model.trashWithUndo(2, false);
    expect(model.s.selectedId).toBe(1);
    await model.trashWithUndo(1, false);
    expect([model.s.selectedId, model.s.viewMode]).toEqual([null, 'list']);
  });

  it('a failing store call leaves the state as it was', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { model } = setup({ trashPrompt: vi.fn(async () => Promise.reject(new Error('disk full'))) });
    model.set({ listedPrompts: [prompt(1)], selectedId: 1, selectedPrompt: prompt(1), viewMode: 'detail' });
    await model.trashWithUndo(1, true);
    expect([model.s.selectedId, model.s.viewMode, model.s.toastVisible]).toEqual([1, 'detail', false]);
    expect(error).toHaveBeenCalled();
  });

  it('the form keeps one of names that differ only in case, and a blank name adds nothing', () => {
    const { model } = setup();
    model.startNewPrompt(null);
    for (const name of ['Work', ' work ', '  ', 'Draft']) model.addPendingTag(name);
    expect(model.s.pendingTags).toEqual(['Work', 'Draft']);
  });
});

describe('failures', () => {
  afterEach(() => vi.restoreAllMocks());
  const BUSY = 'The library is busy: another program is using lumenark.db. Try again in a moment.';

  it('a busy library is told once however many calls fail, and the typed form stays', async () => {
    const busy = async () => {
      throw new Error(BUSY);
    };
    const { model } = setup({ createPrompt: vi.fn(busy), countPrompts: vi.fn(busy) } as Partial<LibraryDeps['store']>);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const changes = vi.fn();
    model.startNewPrompt(null);
    model.set({ formTitle: 'Title', formBody: 'Body' });
    await model.createFromForm();
    expect(model.s.failure).toBe(`Creating the prompt failed: ${BUSY}`);
    expect(model.s).toMatchObject({ viewMode: 'new', formTitle: 'Title', formBody: 'Body' });

    model.subscribe(changes);
    await model.createFromForm();
    expect(changes).toHaveBeenCalledTimes(0);
    model.dismissFailure();
    expect(model.s.failure).toBeNull();
  });

  it('an oversized body is refused before the store is asked', async () => {
    const createPrompt = vi.fn(async () => 1);
    const { model } = setup({ createPrompt } as Partial<LibraryDeps['store']>);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    model.startNewPrompt(null);
    model.set({ formTitle: 'Title', formBody: 'b'.repeat(4 * 1024 * 1024 + 1) });
    await model.createFromForm();
    expect(createPrompt).toHaveBeenCalledTimes(0);
    expect(model.s.failure).toBe(
      'Creating the prompt failed: The body is too long: 4194305 bytes; the limit is 4 MiB (4194304 bytes).',
    );
  });
});
