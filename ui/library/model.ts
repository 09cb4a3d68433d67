// The library page's shared state and the routines that change it. One
// mutable holder rather than component state: routines are async and must read
// the state as it is when each store answer arrives (not as it was when they
// started), e.g. to drop a list that answers an outdated search.
import type { Collection, Prompt, Tag, store as Store } from '../shared/store';
import { displayTitle } from '../shared/display-title';
import { describeFailure } from '../shared/failure';
import { sizeRefusal } from '../shared/limits';
import type { SortKey } from './logic';
import type { Theme } from './theme';

export type ViewMode = 'list' | 'detail' | 'new';
/** `copiedKey` value of the detail view's Copy button. */
export const DETAIL_MARK = 'detail';

export interface MenuAt {
  id: number;
  x: number;
  y: number;
}

export interface LibraryState {
  searchText: string;
  listedPrompts: Prompt[];
  loading: boolean;
  viewMode: ViewMode;
  selectedId: number | null;
  selectedPrompt: Prompt | null;
  /** Whether the selected prompt was chosen from the trash (and not restored since): decides the detail actions. */
  selectedTrashed: boolean;
  selectedTags: Tag[];
  currentCollectionId: number | null;
  showTrash: boolean;
  allCollections: Collection[];
  allCount: number;
  trashCount: number;
  collectionCounts: Map<number, number>;
  sortKey: SortKey;
  tagFilter: number[];
  sidebarCollapsed: boolean;
  theme: Theme;
  copiedKey: number | typeof DETAIL_MARK | null;
  toastVisible: boolean;
  toastPromptId: number | null;
  toastLabel: string;

  sortPopupOpen: boolean;
  usedTags: Tag[];

  collectionsFolded: boolean;
  collectionMenu: MenuAt | null;
  promptMenu: MenuAt | null;
  renamingCollectionId: number | null;
  renameText: string;
  newCollectionOpen: boolean;
  newCollectionName: string;
  deleteCollectionId: number | null;

  formTitle: string;
  /** Why Create did nothing (a blank title), shown under the title field until it is typed into. */
  formError: string | null;
  /** Counts the forms opened, so each one puts the caret in its title field. */
  formSerial: number;
  formBody: string;
  formCollectionId: number | null;
  pendingTags: string[];
  formTagText: string;
  formSuggestions: Tag[];
  formSuggestionsOpen: boolean;
  detailTitle: string;
  detailBody: string;
  detailTagText: string;
  detailSuggestions: Tag[];
  detailSuggestionsOpen: boolean;
  /** The last failed action, as the page shows it; null when none is shown. */
  failure: string | null;
}

export interface LibraryDeps {
  store: typeof Store;
  writeClipboardText(text: string): Promise<unknown>;
  /** Asks the user a yes-or-no question in the page. */
  confirm(message: string): Promise<boolean> | boolean;
  applyTheme(theme: Theme): void;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  /** Tells the other windows that a prompt's text was stored. */
  announceChange?(): void;
}

export const TOAST_MS = 6_000;
export const COPIED_MS = 2_000;
/** Lets a press on a suggestion land before the list closes under it. */
export const SUGGESTIONS_CLOSE_MS = 150;
export const DEFAULT_COLLECTION_NAME = 'New collection';
/** Pause in typing after which the detail fields are stored: short enough that a quit or a paste finds them. */
export const SAVE_DEBOUNCE_MS = 300;
export const BLANK_TITLE_REASON = 'Enter a title to create the prompt.';
export const PURGE_QUESTION = 'Permanently delete this prompt? This cannot be undone.';

export function initialState(theme: Theme): LibraryState {
  return {
    searchText: '',
    listedPrompts: [],
    loading: false,
    viewMode: 'list',
    selectedId: null,
    selectedPrompt: null,
    selectedTrashed: false,
    selectedTags: [],
    currentCollectionId: null,
    showTrash: false,
    allCollections: [],
    allCount: 0,
    trashCount: 0,
    collectionCounts: new Map(),
    sortKey: 'updated',
    tagFilter: [],
    sidebarCollapsed: false,
    theme,
    copiedKey: null,
    toastVisible: false,
    toastPromptId: null,
    toastLabel: '',
    sortPopupOpen: false,
    usedTags: [],
    collectionsFolded: false,
    collectionMenu: null,
    promptMenu: null,
    renamingCollectionId: null,
    renameText: '',
    newCollectionOpen: false,
    newCollectionName: '',
    deleteCollectionId: null,
    formTitle: '',
    formError: null,
    formSerial: 0,
    formBody: '',
    formCollectionId: null,
    pendingTags: [],
    formTagText: '',
    formSuggestions: [],
    formSuggestionsOpen: false,
    detailTitle: '',
    detailBody: '',
    detailTagText: '',
    detailSuggestions: [],
    detailSuggestionsOpen: false,
    failure: null,
  };
}

type TagField = 'form' | 'detail';

export class LibraryModel {
  s: LibraryState;
  private readonly listeners = new Set<() => void>();
  private toastTimer: unknown = null;
  private renameEnding = false;
  /** The debounced save of the detail fields, while typing goes on. */
  private saveTimer: unknown = null;
  /** Saves run one after another, so the last text typed is the one stored. */
  private saves: Promise<void> = Promise.resolve();
  /** Set while Create runs: a double click or a repeated Return must not make a second prompt. */
  private creating = false;
  /** Numbers the selections asked for: only the latest one's answer opens its prompt. */
  private selectTicket = 0;

  constructor(
    private readonly deps: LibraryDeps,
    theme: Theme,
  ) {
    this.s = initialState(theme);
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Applies a change and runs the reactions the page ties to it. */
  set(patch: Partial<LibraryState>): void {
    const before = this.s;
    let next = { ...before, ...patch };
    // Empty-list rule: a list that empties takes the selection (and an open form) with it.
    if (before.listedPrompts.length > 0 && next.listedPrompts.length === 0) {
      next = { ...next, selectedId: null, selectedPrompt: null, viewMode: 'list' };
    }
    this.s = next;
    const viewChanged =
      before.searchText !== next.searchText ||
      before.currentCollectionId !== next.currentCollectionId ||
      before.showTrash !== next.showTrash ||
      before.tagFilter !== next.tagFilter;
    for (const listener of this.listeners) listener();
    if (viewChanged) void this.reloadList();
    if (before.showTrash && !next.showTrash) void this.loadUsedTags();
  }

  /** Shows what failed (one notice at a time: the same failure again changes nothing) and logs it. */
  fail(what: string, error: unknown): void {
    const failure = describeFailure(what, error);
    if (failure !== this.s.failure) this.set({ failure });
  }

  dismissFailure = () => this.set({ failure: null });

  /** The store's refusal of an oversized title or body, found before asking it. */
  private refuseOversized(what: string, title: string, body: string): boolean {
    const refusal = sizeRefusal('title', title) ?? sizeRefusal('body', body);
    if (refusal === null) return false;
    this.fail(what, new Error(refusal));
    return true;
  }

  private later(run: () => void, ms: number) {
    return this.deps.setTimeout(run, ms);
  }

  // ---- start and reloads -------------------------------------------------

  start(): void {
    this.deps.applyTheme(this.s.theme);
    void this.reloadList();
    void this.reloadCounts();
    void this.loadUsedTags();
  }

  dispose(): void {
    if (this.toastTimer !== null) this.deps.clearTimeout(this.toastTimer);
    this.cancelPendingSave();
    this.listeners.clear();
  }

  async reloadList(): Promise<void> {
    const search = this.s.searchText;
    this.set({ loading: true });
    try {
      if (this.s.showTrash) {
        this.set({ listedPrompts: await this.deps.store.listTrashedPrompts() });
      } else {
        const query = search.trim();
        const prompts = await this.deps.store.listPrompts({
          search: query === '' ? null : query,
          collectionId: this.s.currentCollectionId,
          tagIds: this.s.tagFilter.length > 0 ? this.s.tagFilter : null,
        });
        if (this.s.searchText === search) this.set({ listedPrompts: prompts });
      }
    } catch (error) {
      this.fail('Loading the prompts', error);
    } finally {
      this.set({ loading: false });
    }
  }

  async reloadCounts(): Promise<void> {
    const { store } = this.deps;
    try {
      const collections = await store.listCollections();
      this.set({ allCollections: collections });
      this.set({ allCount: await store.countPrompts(null) });
      this.set({ trashCount: await store.countTrashedPrompts() });
      const counts = new Map<number, number>();
      for (const collection of collections) counts.set(collection.id, await store.countPrompts(collection.id));
      this.set({ collectionCounts: counts });
    } catch (error) {
      this.fail('Loading the counts', error);
    }
  }

  async loadUsedTags(): Promise<void> {
    try {
      this.set({ usedTags: await this.deps.store.listTagsInUse() });
    } catch (error) {
      this.fail('Loading the tags in use', error);
    }
  }

  // ---- views, search, sort and filter ------------------------------------

  showAll = () => this.set({ showTrash: false, currentCollectionId: null });
  showCollection = (id: number) => this.set({ showTrash: false, currentCollectionId: id });
  showTrashView = () => this.set({ showTrash: true });
  setSearch = (text: string) => this.set({ searchText: text });
  setSortKey = (key: SortKey) => this.set({ sortKey: key });

  toggleTagFilter = (tagId: number) => {
    const { tagFilter } = this.s;
    this.set({ tagFilter: tagFilter.includes(tagId) ? tagFilter.filter((id) => id !== tagId) : [...tagFilter, tagId] });
  };

  clearTagFilter = () => {
    if (this.s.tagFilter.length > 0) this.set({ tagFilter: [] });
  };

  toggleSortPopup = () => {
    const open = !this.s.sortPopupOpen;
    this.set({ sortPopupOpen: open });
    if (open && !this.s.showTrash) void this.loadUsedTags();
  };

  closeSortPopup = () => {
    if (this.s.sortPopupOpen) this.set({ sortPopupOpen: false });
  };

  toggleSidebar = () => this.set({ sidebarCollapsed: !this.s.sidebarCollapsed });
  toggleCollectionsFolded = () => this.set({ collectionsFolded: !this.s.collectionsFolded });

  toggleTheme = () => {
    const theme: Theme = this.s.theme === 'light' ? 'dark' : 'light';
    this.set({ theme });
    this.deps.applyTheme(theme);
  };

  // ---- selection and copying ---------------------------------------------

  selectPrompt = async (id: number, trashed = this.s.showTrash && this.s.listedPrompts.some((p) => p.id === id)) => {
    const ticket = ++this.selectTicket;
    // Typing not yet stored belongs to the prompt shown now.
    await this.flushEdits();
    try {
      const record = await this.deps.store.getPrompt(id);
      const tags = await this.deps.store.listPromptTags(id);
      // Quick arrow presses ask for several prompts at once; answers may come back in any order.
      if (ticket !== this.selectTicket) return;
      const patch: Partial<LibraryState> = {
        selectedPrompt: record,
        selectedTags: tags,
        selectedId: id,
        selectedTrashed: trashed,
        viewMode: 'detail',
      };
      if (record) Object.assign(patch, { detailTitle: record.title ?? '', detailBody: record.body ?? '' });
      if (id !== this.s.selectedId) Object.assign(patch, { detailTagText: '', detailSuggestions: [], detailSuggestionsOpen: false });
      this.set(patch);
    } catch (error) {
      this.fail('Opening the prompt', error);
    }
  };

  private showCopied(key: number | typeof DETAIL_MARK) {
    this.set({ copiedKey: key });
    // Each copy has its own timer; a later copy does not cancel an earlier one's.
    this.later(() => this.set({ copiedKey: null }), COPIED_MS);
  }

  copyFromRow = async (id: number) => {
    const { store } = this.deps;
    try {
      const record = await store.getPrompt(id);
      if (!record) return;
      await this.deps.writeClipboardText(record.body);
      await store.markPromptCopied(id);
    } catch (error) {
      this.set({ copiedKey: null });
      this.fail('Copying the prompt', error);
      return;
    }
    this.showCopied(id);
    if (this.s.sortKey === 'copied') await this.reloadList();
  };

  copyFromMenu = async (id: number) => {
    this.closeMenus();
    try {
      const record = await this.deps.store.getPrompt(id);
      if (!record) return;
      await this.deps.writeClipboardText(record.body);
      this.showCopied(id);
    } catch (error) {
      this.fail('Copying the prompt', error);
    }
  };

  // ---- trash and the undo toast ------------------------------------------

  trashWithUndo = async (id: number, fromDetail: boolean) => {
    const { store } = this.deps;
    try {
      let record = fromDetail ? this.s.selectedPrompt : null;
      if (!fromDetail) record = await store.getPrompt(id);
      const label = record ? displayTitle(record) : 'Prompt';
      await store.trashPrompt(id);
      this.set({ toastPromptId: id, toastLabel: label });
      if (fromDetail || id === this.s.selectedId) this.set({ viewMode: 'list', selectedId: null, selectedPrompt: null });
      await this.reloadList();
      await this.reloadCounts();
      this.showToast();
    } catch (error) {
      this.fail('Moving the prompt to Recently Deleted', error);
    }
  };

  private showToast() {
    if (this.toastTimer !== null) this.deps.clearTimeout(this.toastTimer);
    this.set({ toastVisible: true });
    this.toastTimer = this.later(() => {
      this.toastTimer = null;
      this.set({ toastVisible: false });
    }, TOAST_MS);
  }

  closeToast = () => {
    if (this.toastTimer !== null) this.deps.clearTimeout(this.toastTimer);
    this.toastTimer = null;
    this.set({ toastVisible: false });
  };

  undoTrash = async () => {
    const id = this.s.toastPromptId;
    if (id === null) return;
    try {
      await this.deps.store.restorePrompt(id);
      await this.reloadList();
      await this.reloadCounts();
      this.closeToast();
      this.set({ toastPromptId: null });
    } catch (error) {
      this.fail('Restoring the prompt', error);
    }
  };

  // ---- context menus -----------------------------------------------------

  openCollectionMenu = (id: number, x: number, y: number) => this.set({ collectionMenu: { id, x, y }, promptMenu: null });
  openPromptMenu = (id: number, x: number, y: number) => this.set({ promptMenu: { id, x, y }, collectionMenu: null });

  closeMenus = () => {
    if (this.s.collectionMenu || this.s.promptMenu) this.set({ collectionMenu: null, promptMenu: null });
  };

  movePromptTo = async (id: number, collectionId: number | null) => {
    this.closeMenus();
    const { store } = this.deps;
    try {
      await store.movePromptToCollection(id, collectionId);
      await this.reloadList();
      await this.reloadCounts();
      // Later saves of the detail view send the record's collection along.
      if (id === this.s.selectedId) {
        const record = await store.getPrompt(id);
        if (id === this.s.selectedId) this.set({ selectedPrompt: record });
      }
    } catch (error) {
      this.fail('Moving the prompt', error);
    }
  };

  // ---- collections -------------------------------------------------------

  startRename = (id: number) => {
    const collection = this.s.allCollections.find((c) => c.id === id);
    if (!collection) return;
    this.closeMenus();
    this.renameEnding = false;
    this.set({ renamingCollectionId: id, renameText: collection.name });
  };

  commitRename = async () => {
    const id = this.s.renamingCollectionId;
    // Enter and the blur that follows it must not store twice.
    if (id === null || this.renameEnding) return;
    this.renameEnding = true;
    try {
      await this.deps.store.renameCollection(id, this.s.renameText.trim() || DEFAULT_COLLECTION_NAME);
      await this.reloadCounts();
      this.set({ renamingCollectionId: null, renameText: '' });
    } catch (error) {
      this.renameEnding = false;
      this.fail('Renaming the collection', error);
    }
  };

  cancelRename = () => {
    this.renameEnding = true;
    this.set({ renamingCollectionId: null, renameText: '' });
  };

  openNewCollection = () => this.set({ newCollectionName: '', newCollectionOpen: true });
  closeNewCollection = () => this.set({ newCollectionOpen: false, newCollectionName: '' });

  createCollectionFromDialog = async () => {
    try {
      const id = await this.deps.store.createCollection(this.s.newCollectionName.trim() || DEFAULT_COLLECTION_NAME);
      await this.reloadCounts();
      this.set({ currentCollectionId: id, showTrash: false, newCollectionOpen: false, newCollectionName: '' });
    } catch (error) {
      this.fail('Creating the collection', error);
    }
  };

  askDeleteCollection = (id: number) => {
    this.closeMenus();
    this.set({ deleteCollectionId: id });
  };

  closeDeleteCollection = () => this.set({ deleteCollectionId: null });

  confirmDeleteCollection = async () => {
    const id = this.s.deleteCollectionId;
    if (id === null) return;
    try {
      await this.deps.store.deleteCollection(id);
      const patch: Partial<LibraryState> = { deleteCollectionId: null };
      if (this.s.currentCollectionId === id) Object.assign(patch, { currentCollectionId: null, showTrash: false });
      // Its live prompts went to the trash, the selected one perhaps among them.
      if (this.s.selectedPrompt?.collection_id === id) patch.selectedTrashed = true;
      this.set(patch);
      await this.reloadCounts();
      await this.reloadList();
    } catch (error) {
      this.fail('Deleting the collection', error);
    }
  };

  // ---- the new-prompt form -----------------------------------------------

  startNewPrompt = (collectionId: number | null = this.s.currentCollectionId) => {
    void this.flushEdits();
    this.set({
      formTitle: '',
      formError: null,
      formSerial: this.s.formSerial + 1,
      formBody: '',
      formTagText: '',
      pendingTags: [],
      formSuggestions: [],
      formSuggestionsOpen: false,
      formCollectionId: collectionId,
      selectedId: null,
      selectedPrompt: null,
      viewMode: 'new',
    });
  };

  cancelNewPrompt = () => this.set({ viewMode: 'list' });

  setFormTitle = (text: string) => this.set({ formTitle: text, formError: null });

  createFromForm = async () => {
    if (this.creating) return;
    const title = this.s.formTitle.trim();
    if (title === '') {
      this.set({ formError: BLANK_TITLE_REASON });
      return;
    }
    if (this.refuseOversized('Creating the prompt', title, this.s.formBody.trim())) return;
    const { store } = this.deps;
    this.creating = true;
    try {
      const id = await store.createPrompt(title, this.s.formBody.trim(), this.s.formCollectionId);
      for (const name of this.s.pendingTags) {
        const tagId = await store.getOrCreateTag(name);
        await store.addTagToPrompt(id, tagId);
      }
      this.set({ pendingTags: [], formTagText: '' });
      await this.reloadList();
      await this.reloadCounts();
      await this.selectPrompt(id, false);
    } catch (error) {
      this.fail('Creating the prompt', error);
    } finally {
      this.creating = false;
    }
  };

  addPendingTag = (name: string) => {
    const trimmed = name.trim();
    if (trimmed === '') return;
    const lower = trimmed.toLowerCase();
    const known = this.s.pendingTags.some((tag) => tag.toLowerCase() === lower);
    this.set({
      pendingTags: known ? this.s.pendingTags : [...this.s.pendingTags, trimmed],
      formTagText: '',
      formSuggestionsOpen: false,
    });
  };

  removePendingTag = (index: number) => this.set({ pendingTags: this.s.pendingTags.filter((_, i) => i !== index) });

  // ---- tag fields (both forms) -------------------------------------------

  setTagText = (field: TagField, text: string) => {
    if (field === 'form') this.set({ formTagText: text, formSuggestionsOpen: true });
    else this.set({ detailTagText: text, detailSuggestionsOpen: true });
    void this.suggest(field, text);
  };

  private async suggest(field: TagField, text: string) {
    const key = field === 'form' ? 'formSuggestions' : 'detailSuggestions';
    if (text.trim() === '') {
      this.set({ [key]: [] });
      return;
    }
    try {
      const tags = await this.deps.store.searchTags(text);
      const current = field === 'form' ? this.s.formTagText : this.s.detailTagText;
      if (current === text) this.set({ [key]: tags });
    } catch (error) {
      this.fail('Looking up tags', error);
    }
  }

  closeSuggestions = (field: TagField) =>
    this.set(field === 'form' ? { formSuggestionsOpen: false } : { detailSuggestionsOpen: false });

  focusTagField = (field: TagField) => {
    if (field === 'form' && this.s.formTagText !== '') this.set({ formSuggestionsOpen: true });
    if (field === 'detail' && this.s.detailTagText !== '') this.set({ detailSuggestionsOpen: true });
  };

  /** Enter, or a press on a suggestion. */
  addTag = (field: TagField, name: string) => {
    if (field === 'form') this.addPendingTag(name);
    else void this.addTagToSelected(name);
  };

  blurTagField = (field: TagField) => {
    this.later(() => this.set(field === 'form' ? { formSuggestionsOpen: false } : { detailSuggestionsOpen: false }), SUGGESTIONS_CLOSE_MS);
    const text = field === 'form' ? this.s.formTagText : this.s.detailTagText;
    if (text.trim() !== '') this.addTag(field, text);
  };

  // ---- the detail view ---------------------------------------------------

  addTagToSelected = async (name: string) => {
    const id = this.s.selectedId;
    const trimmed = name.trim();
    if (id === null || trimmed === '') return;
    const { store } = this.deps;
    try {
      const tagId = await store.getOrCreateTag(trimmed);
      await store.addTagToPrompt(id, tagId);
      const tags = await store.listPromptTags(id);
      if (this.s.selectedId === id) this.set({ selectedTags: tags });
      this.set({ detailTagText: '', detailSuggestionsOpen: false });
    } catch (error) {
      this.fail('Adding the tag', error);
    }
  };

  removeTagFromSelected = async (tagId: number) => {
    const id = this.s.selectedId;
    if (id === null) return;
    try {
      await this.deps.store.removeTagFromPrompt(id, tagId);
      if (this.s.selectedId === id) this.set({ selectedTags: this.s.selectedTags.filter((tag) => tag.id !== tagId) });
    } catch (error) {
      this.fail('Removing the tag', error);
    }
  };

  /** Typing in the detail title or body: shown at once, stored after a pause. */
  editDetail = (patch: Pick<Partial<LibraryState>, 'detailTitle' | 'detailBody'>) => {
    this.set(patch);
    this.cancelPendingSave();
    this.saveTimer = this.later(() => {
      this.saveTimer = null;
      void this.saveDetail(false);
    }, SAVE_DEBOUNCE_MS);
  };

  private cancelPendingSave() {
    if (this.saveTimer !== null) this.deps.clearTimeout(this.saveTimer);
    this.saveTimer = null;
  }

  /** Stores typing not yet stored and waits for every save under way (quit, focus loss, hiding). */
  flushEdits = async (): Promise<void> => {
    if (this.saveTimer !== null) void this.saveDetail(false);
    await this.saves;
  };

  /**
   * Stores the detail fields as they are now. Leaving a field (`leaving`)
   * also shows the stored text; a save while typing leaves the fields alone,
   * or it would take the trailing space the user just typed.
   */
  saveDetail = (leaving = true): Promise<void> => {
    this.cancelPendingSave();
    const { selectedId: id, selectedPrompt: record, detailTitle, detailBody } = this.s;
    if (id === null || record === null) return this.saves;
    if (this.refuseOversized('Saving the prompt', detailTitle.trim(), detailBody.trim())) return this.saves;
    const collectionId = record.collection_id ?? null;
    this.saves = this.saves.then(() => this.storeDetail(id, collectionId, detailTitle, detailBody, leaving));
    return this.saves;
  };

  private async storeDetail(id: number, collectionId: number | null, detailTitle: string, detailBody: string, leaving: boolean) {
    const { store } = this.deps;
    try {
      await store.updatePrompt(id, { title: detailTitle.trim(), body: detailBody.trim(), collectionId });
      this.deps.announceChange?.();
      const fresh = await store.getPrompt(id);
      // A row chosen while this save ran owns the pane now.
      if (this.s.selectedId === id) {
        const patch: Partial<LibraryState> = { selectedPrompt: fresh };
        // A field typed into while the save ran keeps its text; it saves when it is left.
        if (leaving && fresh && this.s.detailTitle === detailTitle) patch.detailTitle = fresh.title ?? '';
        if (leaving && fresh && this.s.detailBody === detailBody) patch.detailBody = fresh.body ?? '';
        this.set(patch);
      }
      await this.reloadList();
      await this.reloadCounts();
    } catch (error) {
      this.fail('Saving the prompt', error);
    }
  }

  copyFromDetail = async () => {
    const record = this.s.selectedPrompt;
    if (!record) return;
    try {
      await this.deps.writeClipboardText(record.body);
      await this.deps.store.markPromptCopied(record.id);
      this.showCopied(DETAIL_MARK);
      if (this.s.sortKey === 'copied') await this.reloadList();
    } catch (error) {
      this.fail('Copying the prompt', error);
    }
  };

  private clearSelection(): Partial<LibraryState> {
    return { viewMode: 'list', selectedId: null, selectedPrompt: null, selectedTrashed: false };
  }

  restoreSelected = async () => {
    const id = this.s.selectedId;
    if (id === null) return;
    try {
      await this.deps.store.restorePrompt(id);
      this.set(this.clearSelection());
      await this.reloadList();
      await this.reloadCounts();
    } catch (error) {
      this.fail('Restoring the prompt', error);
    }
  };

  deleteSelectedForever = async () => {
    const id = this.s.selectedId;
    if (id === null) return;
    if (!(await this.deps.confirm(PURGE_QUESTION))) return;
    try {
      await this.deps.store.purgePrompt(id);
      this.set(this.clearSelection());
      await this.reloadList();
      await this.reloadCounts();
    } catch (error) {
      this.fail('Deleting the prompt', error);
    }
  };
}
