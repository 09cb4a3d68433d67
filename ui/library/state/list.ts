// The prompt list and what filters it: search, collection or trash, tags, sort.
import type { LiveRowsWindow, PromptRow, Tag } from '../../shared/store';
import { createStore } from '../../shared/state';
import type { SortKey } from '../logic';
import type { LibraryModel } from '../model';

export interface ListState {
  searchText: string;
  listedPrompts: PromptRow[];
  loading: boolean;
  /** null: every prompt (or, with `showTrash`, the trash). */
  currentCollectionId: number | null;
  showTrash: boolean;
  /** The sort chosen without a search. */
  sortKey: SortKey;
  /** The sort chosen while searching: Relevance each time a search starts. */
  searchSortKey: SortKey;
  tagFilter: number[];
  sortPopupOpen: boolean;
  usedTags: Tag[];
  /** More prompts of the view follow the listed ones (it is listed a window at a time). */
  more: boolean;
}

/** Rows asked for at a time: a few screens, so neither the first draw nor a keystroke waits for the whole view. */
export const WINDOW_ROWS = 200;
/** How near the listed end (in rows) the drawn rows or the selection may come before the next window is asked for. */
export const GROW_MARGIN_ROWS = 50;

export const initialList = (): ListState => ({
  searchText: '',
  listedPrompts: [],
  loading: false,
  currentCollectionId: null,
  showTrash: false,
  sortKey: 'updated',
  searchSortKey: 'relevance',
  tagFilter: [],
  sortPopupOpen: false,
  usedTags: [],
  more: false,
});

/** Whether a search narrows the list. */
export const searching = (s: Pick<ListState, 'searchText' | 'showTrash'>): boolean => !s.showTrash && s.searchText.trim() !== '';

/** The sort in force: the search's own while searching. */
export const sortOf = (s: Pick<ListState, 'searchText' | 'showTrash' | 'sortKey' | 'searchSortKey'>): SortKey =>
  searching(s) ? s.searchSortKey : s.sortKey === 'relevance' ? 'updated' : s.sortKey;

export class ListConcern {
  readonly store = createStore(initialList());

  constructor(private readonly lib: LibraryModel) {}

  private get s() {
    return this.store.get();
  }

  /** Which prompts are listed changed: the list is asked for again. */
  static viewChanged(before: ListState, after: ListState): boolean {
    return (
      before.searchText !== after.searchText ||
      before.currentCollectionId !== after.currentCollectionId ||
      before.showTrash !== after.showTrash ||
      before.tagFilter !== after.tagFilter ||
      (searching(after) && sortOf(before) !== sortOf(after) && (sortOf(after) === 'relevance' || sortOf(before) === 'relevance'))
    );
  }

  /**
   * Whether the view is listed a window at a time: only where the store's
   * order is the order shown. The trash (sorted by update time in the page,
   * not by deletion time as stored), "Last copied" and "Title" (sorted in the
   * page) and a tag filter (whose count is the number listed) need it whole.
   */
  static windowed(s: ListState): boolean {
    const sort = sortOf(s);
    return !s.showTrash && (sort === 'updated' || sort === 'relevance') && s.tagFilter.length === 0;
  }

  /** A sort the page does, chosen while only the view's first windows are listed: the rest is asked for. */
  static wantsWhole(before: ListState, after: ListState): boolean {
    return sortOf(before) !== sortOf(after) && after.more && !ListConcern.windowed(after);
  }

  // One load at a time: a change of view while one runs asks for one more
  // load of the newest view once it is done, so fast typing never queues a
  // load per keystroke and an answer for an older view is never shown.
  private running: Promise<void> = Promise.resolve();
  // Cleared by the load itself in the same turn as its last look at `again`,
  // so a reload asked for just after that is never folded into a finished load.
  private busy = false;
  private again = false;
  /** The view whose rows are listed: a reload of the same view keeps as many rows. */
  private listedView: ListState | null = null;

  reload = (): Promise<void> => {
    if (this.busy) {
      this.again = true;
      return this.running;
    }
    return this.start(() => this.loadFirst());
  };

  /**
   * The drawn rows or the selection reached row `rows` (counted from 1): the
   * next window is asked for once that is near the listed end. Asked for
   * while a load runs it is left out; the list asks again once that load is
   * shown.
   */
  reached = (rows: number): Promise<void> => {
    const view = this.s;
    if (this.busy || !view.more || !ListConcern.windowed(view)) return this.running;
    if (rows < view.listedPrompts.length - GROW_MARGIN_ROWS) return this.running;
    return this.start(() => this.loadNext(view));
  };

  private start(first: () => Promise<void>): Promise<void> {
    this.busy = true;
    this.running = this.run(first);
    return this.running;
  }

  private async run(first: () => Promise<void>): Promise<void> {
    try {
      let load = first;
      for (;;) {
        this.again = false;
        await load();
        if (!this.again) break;
        load = () => this.loadFirst();
      }
    } finally {
      this.busy = false;
      if (this.s.loading) this.store.set({ loading: false });
    }
  }

  private rows(view: ListState, window: LiveRowsWindow): Promise<PromptRow[]> {
    const { store } = this.lib.deps;
    if (view.showTrash) return store.listTrashedPromptRows({ limit: window.limit ?? null, offset: window.offset ?? null });
    const query = view.searchText.trim();
    return store.listPromptRows({
      search: query === '' ? null : query,
      // While searching the store ranks, unless the list is sorted another way.
      order: query === '' ? null : sortOf(view) === 'relevance' ? 'relevance' : 'updated',
      collectionId: view.currentCollectionId,
      tagIds: view.tagFilter.length > 0 ? view.tagFilter : null,
      ...window,
    });
  }

  /** The view from its first row: one window, or as many rows as are listed when the view is the same. */
  private async loadFirst(): Promise<void> {
    if (!this.s.loading) this.store.set({ loading: true });
    const view = this.s;
    try {
      const windowed = ListConcern.windowed(view);
      const same = this.listedView !== null && !ListConcern.viewChanged(this.listedView, view);
      const size = windowed ? Math.max(WINDOW_ROWS, same ? view.listedPrompts.length : 0) : null;
      // One row more than shown tells whether more follow.
      const listed = await this.rows(view, size === null ? {} : { limit: size + 1 });
      const now = this.s;
      // A changed view has asked for its own load already.
      if (ListConcern.viewChanged(view, now)) return;
      if (windowed && !ListConcern.windowed(now)) {
        // A sort the page does was chosen meanwhile: it needs the whole view.
        this.again = true;
        return;
      }
      const more = size !== null && listed.length > size;
      this.listedView = view;
      this.store.set({ listedPrompts: more ? listed.slice(0, size) : listed, more });
    } catch (error) {
      this.lib.fail('Loading the prompts', error);
    }
  }

  /**
   * The window after the last listed row, added to the rows unless the view or
   * the rows changed meanwhile. It starts after that row, not after a count of
   * rows: the store reads none before it, and a prompt trashed above it in
   * another window makes no row go missing.
   */
  private async loadNext(view: ListState): Promise<void> {
    const base = view.listedPrompts;
    // More rows follow only a listed one.
    const last = base[base.length - 1];
    if (!last) return;
    try {
      // A ranking has no place to start after: its next window is counted from the top.
      const next = await this.rows(
        view,
        sortOf(view) === 'relevance'
          ? { limit: WINDOW_ROWS + 1, offset: base.length }
          : { limit: WINDOW_ROWS + 1, after: { updatedAt: last.updated_at, id: last.id } },
      );
      const now = this.s;
      if (this.again || now.listedPrompts !== base || ListConcern.viewChanged(view, now) || !ListConcern.windowed(now)) return;
      // A prompt that moved up between two windows (changed in another window) is listed once.
      const known = new Set(base.map((p) => p.id));
      const added = next.slice(0, WINDOW_ROWS).filter((p) => !known.has(p.id));
      this.store.set({ listedPrompts: [...base, ...added], more: next.length > WINDOW_ROWS });
    } catch (error) {
      this.lib.fail('Loading more prompts', error);
    }
  }

  loadUsedTags = async (): Promise<void> => {
    try {
      this.store.set({ usedTags: await this.lib.deps.store.listTagsInUse() });
    } catch (error) {
      this.lib.fail('Loading the tags in use', error);
    }
  };

  showAll = () => this.store.set({ showTrash: false, currentCollectionId: null });
  showCollection = (id: number) => this.store.set({ showTrash: false, currentCollectionId: id });
  showTrashView = () => this.store.set({ showTrash: true });
  setSearch = (text: string) => {
    const started = this.s.searchText.trim() === '' && text.trim() !== '';
    this.store.set(started ? { searchText: text, searchSortKey: 'relevance' } : { searchText: text });
  };
  setSortKey = (key: SortKey) => this.store.set(searching(this.s) ? { searchSortKey: key } : { sortKey: key });

  toggleTagFilter = (tagId: number) => {
    const { tagFilter } = this.s;
    this.store.set({
      tagFilter: tagFilter.includes(tagId) ? tagFilter.filter((id) => id !== tagId) : [...tagFilter, tagId],
    });
  };

  clearTagFilter = () => {
    if (this.s.tagFilter.length > 0) this.store.set({ tagFilter: [] });
  };

  toggleSortPopup = () => {
    const open = !this.s.sortPopupOpen;
    this.store.set({ sortPopupOpen: open });
    if (open && !this.s.showTrash) void this.loadUsedTags();
  };

  closeSortPopup = () => {
    if (this.s.sortPopupOpen) this.store.set({ sortPopupOpen: false });
  };
}
