// The prompt list and what filters it: search, collection or trash, tags, sort.
import type { PromptRow, Tag } from '../../shared/store';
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
  sortKey: SortKey;
  tagFilter: number[];
  sortPopupOpen: boolean;
  usedTags: Tag[];
}

export const initialList = (): ListState => ({
  searchText: '',
  listedPrompts: [],
  loading: false,
  currentCollectionId: null,
  showTrash: false,
  sortKey: 'updated',
  tagFilter: [],
  sortPopupOpen: false,
  usedTags: [],
});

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
      before.tagFilter !== after.tagFilter
    );
  }

  // One load at a time: a change of view while one runs asks for one more
  // load of the newest view once it is done, so fast typing never queues a
  // load per keystroke and an answer for an older view is never shown.
  private running: Promise<void> = Promise.resolve();
  // Cleared by the load itself in the same turn as its last look at `again`,
  // so a reload asked for just after that is never folded into a finished load.
  private busy = false;
  private again = false;

  reload = (): Promise<void> => {
    if (this.busy) {
      this.again = true;
      return this.running;
    }
    this.busy = true;
    this.running = this.loadNewest();
    return this.running;
  };

  private async loadNewest(): Promise<void> {
    this.store.set({ loading: true });
    try {
      do {
        this.again = false;
        const view = this.s;
        try {
          const { store } = this.lib.deps;
          const query = view.searchText.trim();
          const listed = view.showTrash
            ? await store.listTrashedPromptRows()
            : await store.listPromptRows({
                search: query === '' ? null : query,
                collectionId: view.currentCollectionId,
                tagIds: view.tagFilter.length > 0 ? view.tagFilter : null,
              });
          // Shown unless the view changed meanwhile: a newer load is then already asked for.
          if (!ListConcern.viewChanged(view, this.s)) this.store.set({ listedPrompts: listed });
        } catch (error) {
          this.lib.fail('Loading the prompts', error);
        }
      } while (this.again);
    } finally {
      this.busy = false;
      this.store.set({ loading: false });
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
  setSearch = (text: string) => this.store.set({ searchText: text });
  setSortKey = (key: SortKey) => this.store.set({ sortKey: key });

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
