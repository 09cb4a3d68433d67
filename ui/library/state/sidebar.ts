// The sidebar: collections with their counts, renaming, creating and deleting
// them, the context menus that act on collections and prompts, and the theme.
import type { Collection } from '../../shared/store';
import { createStore } from '../../shared/state';
import type { LibraryModel } from '../model';
import type { Theme } from '../theme';

export interface MenuAt {
  id: number;
  x: number;
  y: number;
}

export interface SidebarState {
  allCollections: Collection[];
  allCount: number;
  trashCount: number;
  collectionCounts: Map<number, number>;
  sidebarCollapsed: boolean;
  collectionsFolded: boolean;
  theme: Theme;
  collectionMenu: MenuAt | null;
  promptMenu: MenuAt | null;
  renamingCollectionId: number | null;
  renameText: string;
  newCollectionOpen: boolean;
  newCollectionName: string;
  deleteCollectionId: number | null;
}

export const DEFAULT_COLLECTION_NAME = 'New collection';

export const initialSidebar = (theme: Theme): SidebarState => ({
  allCollections: [],
  allCount: 0,
  trashCount: 0,
  collectionCounts: new Map(),
  sidebarCollapsed: false,
  collectionsFolded: false,
  theme,
  collectionMenu: null,
  promptMenu: null,
  renamingCollectionId: null,
  renameText: '',
  newCollectionOpen: false,
  newCollectionName: '',
  deleteCollectionId: null,
});

export class SidebarConcern {
  readonly store;
  private renameEnding = false;

  constructor(
    private readonly lib: LibraryModel,
    theme: Theme,
  ) {
    this.store = createStore(initialSidebar(theme));
  }

  private get s() {
    return this.store.get();
  }

  reloadCounts = async (): Promise<void> => {
    const { store } = this.lib.deps;
    try {
      const [collections, counts] = await Promise.all([store.listCollections(), store.countSummary()]);
      this.store.set({
        allCollections: collections,
        allCount: counts.all,
        trashCount: counts.trash,
        collectionCounts: new Map(counts.collections.map(({ id, count }) => [id, count])),
      });
    } catch (error) {
      this.lib.fail('Loading the counts', error);
    }
  };

  toggleSidebar = () => this.store.set({ sidebarCollapsed: !this.s.sidebarCollapsed });
  toggleCollectionsFolded = () => this.store.set({ collectionsFolded: !this.s.collectionsFolded });

  toggleTheme = () => {
    const theme: Theme = this.s.theme === 'light' ? 'dark' : 'light';
    this.store.set({ theme });
    this.lib.deps.applyTheme(theme);
  };

  /** The user picked this theme (the welcome's picker): stored even when it is the one shown. */
  chooseTheme = (theme: Theme) => {
    this.store.set({ theme });
    this.lib.deps.applyTheme(theme);
  };

  /** The desktop's style changed while the user has chosen none: shown, not stored. */
  followDesktop = (theme: Theme) => {
    if (theme === this.s.theme) return;
    this.store.set({ theme });
    this.lib.deps.applyTheme(theme, false);
  };

  // ---- context menus -----------------------------------------------------

  openCollectionMenu = (id: number, x: number, y: number) =>
    this.store.set({ collectionMenu: { id, x, y }, promptMenu: null });
  openPromptMenu = (id: number, x: number, y: number) => this.store.set({ promptMenu: { id, x, y }, collectionMenu: null });

  closeMenus = () => {
    if (this.s.collectionMenu || this.s.promptMenu) this.store.set({ collectionMenu: null, promptMenu: null });
  };

  movePromptTo = async (id: number, collectionId: number | null) => {
    this.closeMenus();
    const { store } = this.lib.deps;
    const { editor } = this.lib;
    try {
      await store.movePromptToCollection(id, collectionId);
      // Later saves of the detail view send the record's collection along: the
      // open record takes the move at once, or a save made while the list
      // reloads would move the prompt back.
      const open = editor.store.get();
      if (id === open.selectedId && open.selectedPrompt) {
        editor.store.set({ selectedPrompt: { ...open.selectedPrompt, collection_id: collectionId } });
      }
      await this.lib.list.reload();
      await this.reloadCounts();
      if (id === editor.store.get().selectedId) {
        const record = await store.getPrompt(id);
        if (id === editor.store.get().selectedId) editor.store.set({ selectedPrompt: record });
      }
    } catch (error) {
      this.lib.fail('Moving the prompt', error);
    }
  };

  // ---- collections -------------------------------------------------------

  startRename = (id: number) => {
    const collection = this.s.allCollections.find((c) => c.id === id);
    if (!collection) return;
    this.closeMenus();
    this.renameEnding = false;
    this.store.set({ renamingCollectionId: id, renameText: collection.name });
  };

  setRenameText = (text: string) => this.store.set({ renameText: text });

  commitRename = async () => {
    const id = this.s.renamingCollectionId;
    // Enter and the blur that follows it must not store twice.
    if (id === null || this.renameEnding) return;
    this.renameEnding = true;
    try {
      await this.lib.deps.store.renameCollection(id, this.s.renameText.trim() || DEFAULT_COLLECTION_NAME);
      await this.reloadCounts();
      this.store.set({ renamingCollectionId: null, renameText: '' });
    } catch (error) {
      this.renameEnding = false;
      this.lib.fail('Renaming the collection', error);
    }
  };

  cancelRename = () => {
    this.renameEnding = true;
    this.store.set({ renamingCollectionId: null, renameText: '' });
  };

  openNewCollection = () => this.store.set({ newCollectionName: '', newCollectionOpen: true });
  setNewCollectionName = (name: string) => this.store.set({ newCollectionName: name });
  closeNewCollection = () => this.store.set({ newCollectionOpen: false, newCollectionName: '' });

  createCollectionFromDialog = async () => {
    try {
      const id = await this.lib.deps.store.createCollection(this.s.newCollectionName.trim() || DEFAULT_COLLECTION_NAME);
      await this.reloadCounts();
      this.lib.list.showCollection(id);
      this.closeNewCollection();
    } catch (error) {
      this.lib.fail('Creating the collection', error);
    }
  };

  askDeleteCollection = (id: number) => {
    this.closeMenus();
    this.store.set({ deleteCollectionId: id });
  };

  closeDeleteCollection = () => this.store.set({ deleteCollectionId: null });

  confirmDeleteCollection = async () => {
    const id = this.s.deleteCollectionId;
    if (id === null) return;
    const { list, editor } = this.lib;
    try {
      await this.lib.deps.store.deleteCollection(id);
      this.store.set({ deleteCollectionId: null });
      if (list.store.get().currentCollectionId === id) list.showAll();
      // Its live prompts went to the trash, the selected one perhaps among them.
      if (editor.store.get().selectedPrompt?.collection_id === id) editor.store.set({ selectedTrashed: true });
      await this.reloadCounts();
      await list.reload();
    } catch (error) {
      this.lib.fail('Deleting the collection', error);
    }
  };
}
