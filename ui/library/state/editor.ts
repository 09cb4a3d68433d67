// The selected prompt and the pane that edits it: the detail view with its
// debounced saves, the new-prompt form, both tag fields, and copying.
import type { Prompt, Tag } from '../../shared/store';
import { createStore } from '../../shared/state';
import type { LibraryModel } from '../model';

export type ViewMode = 'list' | 'detail' | 'new';
/** `copiedKey` value of the detail view's Copy button. */
export const DETAIL_MARK = 'detail';

export interface EditorState {
  viewMode: ViewMode;
  selectedId: number | null;
  selectedPrompt: Prompt | null;
  /** Whether the selected prompt was chosen from the trash (and not restored since): decides the detail actions. */
  selectedTrashed: boolean;
  selectedTags: Tag[];
  copiedKey: number | typeof DETAIL_MARK | null;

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
}

export type TagField = 'form' | 'detail';

export const COPIED_MS = 2_000;
/** Lets a press on a suggestion land before the list closes under it. */
export const SUGGESTIONS_CLOSE_MS = 150;
/** Pause in typing after which the detail fields are stored: short enough that a quit or a paste finds them. */
export const SAVE_DEBOUNCE_MS = 300;
export const BLANK_TITLE_REASON = 'Enter a title to create the prompt.';
export const PURGE_QUESTION = 'Permanently delete this prompt? This cannot be undone.';

export const initialEditor = (): EditorState => ({
  viewMode: 'list',
  selectedId: null,
  selectedPrompt: null,
  selectedTrashed: false,
  selectedTags: [],
  copiedKey: null,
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
});

export class EditorConcern {
  readonly store = createStore(initialEditor());
  /** The debounced save of the detail fields, while typing goes on. */
  private saveTimer: unknown = null;
  /** Saves run one after another, so the last text typed is the one stored. */
  private saves: Promise<void> = Promise.resolve();
  /** Set while Create runs: a double click or a repeated Return must not make a second prompt. */
  private creating = false;
  /** Numbers the selections asked for: only the latest one's answer opens its prompt. */
  private selectTicket = 0;

  constructor(private readonly lib: LibraryModel) {}

  private get s() {
    return this.store.get();
  }

  private set(patch: Partial<EditorState>) {
    this.store.set(patch);
  }

  /** Nothing selected, the list in the pane. */
  cleared(): Partial<EditorState> {
    return { viewMode: 'list', selectedId: null, selectedPrompt: null };
  }

  // ---- selection and copying ---------------------------------------------

  selectPrompt = async (id: number, trashed = this.lib.listsTrashed(id)) => {
    const ticket = ++this.selectTicket;
    // Typing not yet stored belongs to the prompt shown now.
    await this.flushEdits();
    try {
      const record = await this.lib.deps.store.getPrompt(id);
      const tags = await this.lib.deps.store.listPromptTags(id);
      // Quick arrow presses ask for several prompts at once; answers may come back in any order.
      if (ticket !== this.selectTicket) return;
      const patch: Partial<EditorState> = {
        selectedPrompt: record,
        selectedTags: tags,
        selectedId: id,
        selectedTrashed: trashed,
        viewMode: 'detail',
      };
      if (record) Object.assign(patch, { detailTitle: record.title ?? '', detailBody: record.body ?? '' });
      if (id !== this.s.selectedId) {
        Object.assign(patch, { detailTagText: '', detailSuggestions: [], detailSuggestionsOpen: false });
      }
      this.set(patch);
    } catch (error) {
      this.lib.fail('Opening the prompt', error);
    }
  };

  private showCopied(key: number | typeof DETAIL_MARK) {
    this.set({ copiedKey: key });
    // Each copy has its own timer; a later copy does not cancel an earlier one's.
    this.lib.later(() => this.set({ copiedKey: null }), COPIED_MS);
  }

  private async reloadIfSortedByCopy() {
    if (this.lib.list.store.get().sortKey === 'copied') await this.lib.list.reload();
  }

  copyFromRow = async (id: number) => {
    const { store } = this.lib.deps;
    try {
      const record = await store.getPrompt(id);
      if (!record) return;
      await this.lib.deps.copyPromptBody(record.body);
      await store.markPromptCopied(id);
    } catch (error) {
      this.set({ copiedKey: null });
      this.lib.fail('Copying the prompt', error);
      return;
    }
    this.showCopied(id);
    await this.reloadIfSortedByCopy();
  };

  copyFromMenu = async (id: number) => {
    this.lib.sidebar.closeMenus();
    try {
      const record = await this.lib.deps.store.getPrompt(id);
      if (!record) return;
      await this.lib.deps.copyPromptBody(record.body);
      this.showCopied(id);
    } catch (error) {
      this.lib.fail('Copying the prompt', error);
    }
  };

  copyFromDetail = async () => {
    const record = this.s.selectedPrompt;
    if (!record) return;
    try {
      await this.lib.deps.copyPromptBody(record.body);
      await this.lib.deps.store.markPromptCopied(record.id);
      this.showCopied(DETAIL_MARK);
      await this.reloadIfSortedByCopy();
    } catch (error) {
      this.lib.fail('Copying the prompt', error);
    }
  };

  // ---- the new-prompt form -----------------------------------------------

  startNewPrompt = (collectionId: number | null = this.lib.list.store.get().currentCollectionId) => {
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
  setFormBody = (text: string) => this.set({ formBody: text });
  setFormCollection = (collectionId: number | null) => this.set({ formCollectionId: collectionId });

  createFromForm = async () => {
    if (this.creating) return;
    const title = this.s.formTitle.trim();
    if (title === '') {
      this.set({ formError: BLANK_TITLE_REASON });
      return;
    }
    if (this.lib.refuseOversized('Creating the prompt', title, this.s.formBody.trim())) return;
    const { store } = this.lib.deps;
    this.creating = true;
    try {
      const id = await store.createPrompt(title, this.s.formBody.trim(), this.s.formCollectionId);
      for (const name of this.s.pendingTags) {
        const tagId = await store.getOrCreateTag(name);
        await store.addTagToPrompt(id, tagId);
      }
      this.set({ pendingTags: [], formTagText: '' });
      await this.lib.list.reload();
      await this.lib.sidebar.reloadCounts();
      await this.selectPrompt(id, false);
    } catch (error) {
      this.lib.fail('Creating the prompt', error);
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
      const tags = await this.lib.deps.store.searchTags(text);
      const current = field === 'form' ? this.s.formTagText : this.s.detailTagText;
      if (current === text) this.set({ [key]: tags });
    } catch (error) {
      this.lib.fail('Looking up tags', error);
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
    this.lib.later(() => this.closeSuggestions(field), SUGGESTIONS_CLOSE_MS);
    const text = field === 'form' ? this.s.formTagText : this.s.detailTagText;
    if (text.trim() !== '') this.addTag(field, text);
  };

  // ---- the detail view ---------------------------------------------------

  addTagToSelected = async (name: string) => {
    const id = this.s.selectedId;
    const trimmed = name.trim();
    if (id === null || trimmed === '') return;
    const { store } = this.lib.deps;
    try {
      const tagId = await store.getOrCreateTag(trimmed);
      await store.addTagToPrompt(id, tagId);
      const tags = await store.listPromptTags(id);
      if (this.s.selectedId === id) this.set({ selectedTags: tags });
      this.set({ detailTagText: '', detailSuggestionsOpen: false });
    } catch (error) {
      this.lib.fail('Adding the tag', error);
    }
  };

  removeTagFromSelected = async (tagId: number) => {
    const id = this.s.selectedId;
    if (id === null) return;
    try {
      await this.lib.deps.store.removeTagFromPrompt(id, tagId);
      if (this.s.selectedId === id) this.set({ selectedTags: this.s.selectedTags.filter((tag) => tag.id !== tagId) });
    } catch (error) {
      this.lib.fail('Removing the tag', error);
    }
  };

  /** Typing in the detail title or body: shown at once, stored after a pause. */
  editDetail = (patch: Pick<Partial<EditorState>, 'detailTitle' | 'detailBody'>) => {
    this.set(patch);
    this.cancelPendingSave();
    this.saveTimer = this.lib.later(() => {
      this.saveTimer = null;
      void this.saveDetail(false);
    }, SAVE_DEBOUNCE_MS);
  };

  private cancelPendingSave() {
    if (this.saveTimer !== null) this.lib.deps.clearTimeout(this.saveTimer);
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
    if (this.lib.refuseOversized('Saving the prompt', detailTitle.trim(), detailBody.trim())) return this.saves;
    const collectionId = record.collection_id ?? null;
    this.saves = this.saves.then(() => this.storeDetail(id, collectionId, detailTitle, detailBody, leaving));
    return this.saves;
  };

  private async storeDetail(id: number, collectionId: number | null, detailTitle: string, detailBody: string, leaving: boolean) {
    const { store } = this.lib.deps;
    try {
      await store.updatePrompt(id, { title: detailTitle.trim(), body: detailBody.trim(), collectionId });
      this.lib.deps.announceChange?.();
      const fresh = await store.getPrompt(id);
      // A row chosen while this save ran owns the pane now.
      if (this.s.selectedId === id) {
        const patch: Partial<EditorState> = { selectedPrompt: fresh };
        // A field typed into while the save ran keeps its text; it saves when it is left.
        if (leaving && fresh && this.s.detailTitle === detailTitle) patch.detailTitle = fresh.title ?? '';
        if (leaving && fresh && this.s.detailBody === detailBody) patch.detailBody = fresh.body ?? '';
        this.set(patch);
      }
      await this.lib.list.reload();
      await this.lib.sidebar.reloadCounts();
    } catch (error) {
      this.lib.fail('Saving the prompt', error);
    }
  }

  restoreSelected = async () => {
    const id = this.s.selectedId;
    if (id === null) return;
    try {
      await this.lib.deps.store.restorePrompt(id);
      this.set({ ...this.cleared(), selectedTrashed: false });
      await this.lib.list.reload();
      await this.lib.sidebar.reloadCounts();
    } catch (error) {
      this.lib.fail('Restoring the prompt', error);
    }
  };

  deleteSelectedForever = async () => {
    const id = this.s.selectedId;
    if (id === null) return;
    if (!(await this.lib.deps.confirm(PURGE_QUESTION))) return;
    try {
      await this.lib.deps.store.purgePrompt(id);
      this.set({ ...this.cleared(), selectedTrashed: false });
      await this.lib.list.reload();
      await this.lib.sidebar.reloadCounts();
    } catch (error) {
      this.lib.fail('Deleting the prompt', error);
    }
  };
}
