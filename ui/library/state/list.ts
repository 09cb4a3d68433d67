// The prompt list and what filters it: search, collection or trash, tags, sort.
import type { Prompt, Tag } from '../../shared/store';
import { createStore } from '../../shared/state';
import type { SortKey } from '../logic';
import type { LibraryModel } from '../model';

export interface ListState {
  searchText: string;
  listedPrompts: Prompt[];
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

  reload = async (): Promise<void> => {
    const search = this.s.searchText;
    this.store.set({ loading: true });
    try {
      if (this.s.showTrash) {
        this.store.set({ listedPrompts: await this.lib.deps.store.listTrashedPrompts() });
      } else {
        const query = search.trim();
        const prompts = await this.lib.deps.store.listPrompts({
          search: query === '' ? null : query,
          collectionId: this.s.currentCollectionId,
          tagIds: this.s.tagFilter.length > 0 ? this.s.tagFilter : null,
        });
        if (this.s.searchText === search) this.store.set({ listedPrompts: prompts });
      }
    } catch (error) {
      this.lib.fail('Loading the prompts', error);
    } finally {
      this.store.set({ loading: false });
    }
  };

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
