// The selected prompt and the pane that edits it: the detail view with its
// debounced saves, the new-prompt form, both tag fields, and copying.
import type { Prompt, Tag } from '../../shared/store';
import { errorText } from '../../shared/failure-log';
import { PROMPT_GONE_MESSAGE, isPromptGone } from '../../shared/prompt-gone';
import { createStore } from '../../shared/state';
import type { LibraryModel } from '../model';
import { sortOf } from './list';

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
  /**
   * The prompt typed into since it was opened: listed in every view until the
   * user leaves it (another prompt, the form, a closed pane, another view), so
   * typing that takes it out of the view does not take it from the user.
   */
  editedId: number | null;
  /** The selected prompt is no longer in the library: the fields keep their text and offer to save it as a new prompt. */
  selectedGone: boolean;
  /** Why the selected prompt's typing is not stored yet (a save failed); it is tried again on its own. */
  unsavedReason: string | null;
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
/** First wait before a failed save is tried again; each failure in a row doubles it, up to SAVE_RETRY_MAX_MS. */
export const SAVE_RETRY_FIRST_MS = 1_000;
/** Longest wait between tries: a disk freed of files is written to within half a minute without asking. */
export const SAVE_RETRY_MAX_MS = 30_000;

/** Typing of one prompt not yet stored. */
interface Edit {
  title: string;
  body: string;
  /** The collection the prompt was in when typed into; the open record's wins while it is open (a move meanwhile). */
  collectionId: number | null;
  /** When the prompt typed into was made: another prompt under its id (a restored library) is not it. */
  createdAt: string;
  /** Typed into a field since left: once stored, the field shows the stored (trimmed) text. */
  leaving: boolean;
  /** The stay on the prompt it was typed in: the store keeps one version per stay. */
  session: string;
}

/** This page's part of the session tokens: two windows, or a reload, never share one. */
const PAGE_TOKEN = Math.random().toString(36).slice(2, 10);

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
  editedId: null,
  selectedGone: false,
  unsavedReason: null,
  detailTagText: '',
  detailSuggestions: [],
  detailSuggestionsOpen: false,
});

export class EditorConcern {
  readonly store = createStore(initialEditor());
  /** The pause after typing, after which the typing is stored. */
  private saveTimer: unknown = null;
  /** Saves run one after another, so the last text typed is the one stored. */
  private saves: Promise<void> = Promise.resolve();
  /**
   * Typing not yet stored, the newest per prompt. Kept until the store has
   * it, whatever the pane shows meanwhile: a failed save is tried again after
   * a wait, on focus loss and at quit, and opening the prompt shows it.
   */
  private readonly unsaved = new Map<number, Edit>();
  /** The wait before the next try of failed saves. */
  private retryTimer: unknown = null;
  /** Failed tries in a row: the next wait doubles with each. */
  private retries = 0;
  /** Why the last save failed; null once one succeeds. Shown once as a notice, then beside the fields. */
  private failedReason: string | null = null;
  /** Set while Create runs: a double click or a repeated Return must not make a second prompt. */
  private creating = false;
  /** Numbers the selections asked for: only the latest one's answer opens its prompt. */
  private selectTicket = 0;
  /** Counts the stays on a prompt: opening another prompt, or the same one again, starts a new one. */
  private stays = 0;
  private session = `${PAGE_TOKEN}-0`;

  constructor(private readonly lib: LibraryModel) {}

  private get s() {
    return this.store.get();
  }

  private set(patch: Partial<EditorState>) {
    this.store.set(patch);
  }

  /** Nothing selected, the list in the pane. Typing not yet stored is kept and stored all the same. */
  cleared(): Partial<EditorState> {
    return { viewMode: 'list', selectedId: null, selectedPrompt: null, editedId: null, selectedGone: false, unsavedReason: null };
  }

  // ---- selection and copying ---------------------------------------------

  selectPrompt = async (id: number, trashed = this.lib.listsTrashed(id)) => {
    // A gone prompt's pane shows all that is left of it: its record would read as none.
    if (id === this.s.selectedId && this.s.selectedGone) return;
    const ticket = ++this.selectTicket;
    const goneBefore = this.s.selectedGone;
    // Typing not yet stored belongs to the prompt shown now.
    await this.flushEdits();
    // That typing turned out to have no prompt any more: it stays in sight with the offer to keep it.
    if (!goneBefore && this.s.selectedGone) return;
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
        selectedGone: false,
        viewMode: 'detail',
      };
      // Typing the store does not have yet (a failed save) is what the fields show.
      const typed = this.unsaved.get(id);
      if (record) Object.assign(patch, { detailTitle: typed?.title ?? record.title ?? '', detailBody: typed?.body ?? record.body ?? '' });
      if (id !== this.s.selectedId) {
        this.session = `${PAGE_TOKEN}-${++this.stays}`;
        Object.assign(patch, { detailTagText: '', detailSuggestions: [], detailSuggestionsOpen: false, editedId: typed ? id : null });
      }
      this.set(patch);
      this.showSaveState();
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
    if (sortOf(this.lib.list.store.get()) === 'copied') await this.lib.list.reload();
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

  /** Forgets the prompt's uses and picks; a ranked list shows it where a never-used prompt goes. */
  resetRanking = async (id: number) => {
    this.lib.sidebar.closeMenus();
    try {
      await this.lib.deps.store.resetRanking(id);
    } catch (error) {
      this.lib.fail('Resetting the ranking', error);
      return;
    }
    if (sortOf(this.lib.list.store.get()) === 'relevance') await this.lib.list.reload();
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
      editedId: null,
      selectedGone: false,
      unsavedReason: null,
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
    if (!this.keepTyping(false)) return;
    this.cancelPendingSave();
    this.saveTimer = this.lib.later(() => {
      this.saveTimer = null;
      void this.storeTyping();
    }, SAVE_DEBOUNCE_MS);
  };

  /**
   * Takes the fields as typed into `unsaved`, to be stored; false when they
   * belong to no prompt that can take them (none open, or a gone one).
   */
  private keepTyping(leaving: boolean): boolean {
    const { selectedId: id, selectedPrompt: record, selectedGone, detailTitle, detailBody } = this.s;
    if (id === null || record === null || selectedGone) return false;
    const collectionId = record.collection_id ?? null;
    this.unsaved.set(id, { title: detailTitle, body: detailBody, collectionId, createdAt: record.created_at, leaving, session: this.session });
    if (this.s.editedId !== id) this.set({ editedId: id });
    return true;
  }

  private cancelPendingSave() {
    if (this.saveTimer !== null) this.lib.deps.clearTimeout(this.saveTimer);
    this.saveTimer = null;
  }

  /** The open prompt's fields show what the store holds now (a version put back). */
  showStored = async (id: number): Promise<void> => {
    const fresh = await this.lib.deps.store.getPrompt(id);
    if (this.s.selectedId !== id || fresh === null) return;
    this.set({ selectedPrompt: fresh, detailTitle: fresh.title ?? '', detailBody: fresh.body ?? '' });
    this.lib.deps.announceChange?.();
    await this.lib.list.reload();
  };

  /** Stores typing not yet stored, a failed save's too, and waits for every save under way (quit, focus loss, hiding). */
  flushEdits = async (): Promise<void> => {
    this.cancelPendingSave();
    if (this.unsaved.size > 0) void this.storeTyping();
    await this.saves;
  };

  /**
   * Stores the detail fields as they are now. Leaving a field (`leaving`)
   * also shows the stored text; a save while typing leaves the fields alone,
   * or it would take the trailing space the user just typed.
   */
  saveDetail = (leaving = true): Promise<void> => {
    this.cancelPendingSave();
    if (!this.keepTyping(leaving)) return this.saves;
    return this.storeTyping();
  };

  /** Queues a store of every typing not yet stored, after the saves under way. */
  private storeTyping(): Promise<void> {
    this.saves = this.saves.then(() => this.storeUnsaved());
    return this.saves;
  }

  private async storeUnsaved() {
    let failed = false;
    for (const id of [...this.unsaved.keys()]) {
      // The newest typing of each: what was typed while an earlier one was stored included.
      const edit = this.unsaved.get(id);
      if (edit && !(await this.storeEdit(id, edit))) failed = true;
    }
    if (failed) this.retryLater();
    else if (this.unsaved.size === 0) this.stopRetry();
    this.showSaveState();
  }

  /** Stores one prompt's typing; false when the store failed and it is to be tried again. */
  private async storeEdit(id: number, edit: Edit): Promise<boolean> {
    const { store } = this.lib.deps;
    const title = edit.title.trim();
    const body = edit.body.trim();
    const forget = () => {
      if (this.unsaved.get(id) === edit) this.unsaved.delete(id);
    };
    // Refused whatever the store's state: the size notes say what to shorten.
    if (this.lib.refuseOversized('Saving the prompt', title, body)) {
      forget();
      return true;
    }
    const open = this.s.selectedId === id ? this.s.selectedPrompt : null;
    // The open record knows of a move made since the typing.
    const collectionId = open ? (open.collection_id ?? null) : edit.collectionId;
    try {
      await store.updatePrompt(id, { title, body, collectionId, session: edit.session });
    } catch (error) {
      if (isPromptGone(error)) {
        this.unsaved.delete(id);
        this.promptGone(id, error);
        return true;
      }
      this.saveFailed(error);
      return false;
    }
    forget();
    this.saveStored();
    try {
      this.lib.deps.announceChange?.();
      const fresh = await store.getPrompt(id);
      // A row chosen while this save ran owns the pane now.
      if (this.s.selectedId === id && fresh === null) this.promptGone(id, null);
      else if (this.s.selectedId === id && fresh) {
        const patch: Partial<EditorState> = { selectedPrompt: fresh };
        // A field typed into while the save ran keeps its text; it saves when it is left.
        if (edit.leaving && this.s.detailTitle === edit.title) patch.detailTitle = fresh.title ?? '';
        if (edit.leaving && this.s.detailBody === edit.body) patch.detailBody = fresh.body ?? '';
        this.set(patch);
      }
      await this.lib.list.reload();
      await this.lib.sidebar.reloadCounts();
    } catch (error) {
      this.lib.fail('Saving the prompt', error);
    }
    return true;
  }

  /** The prompt's row is gone from the store: the open pane keeps its typing and offers to save it anew. */
  private promptGone(id: number, error: unknown) {
    if (this.s.selectedId === id) this.set({ selectedGone: true, unsavedReason: null });
    else if (error !== null) this.lib.fail('Saving the prompt', error);
  }

  private saveFailed(error: unknown) {
    const reason = errorText(error);
    // Told once; the tries that follow show beside the fields.
    if (reason !== this.failedReason) this.lib.fail('Saving the prompt', error);
    this.failedReason = reason;
  }

  private saveStored() {
    this.retries = 0;
    if (this.failedReason === null) return;
    // The store writes again: the notice of its failure is over.
    const notice = `Saving the prompt failed: ${this.failedReason}`;
    if (this.lib.trash.store.get().failure === notice) this.lib.trash.dismissFailure();
    this.failedReason = null;
  }

  /** Tries failed saves again after a wait that doubles with each failure in a row. */
  private retryLater() {
    if (this.retryTimer !== null) return;
    const wait = Math.min(SAVE_RETRY_FIRST_MS * 2 ** this.retries, SAVE_RETRY_MAX_MS);
    this.retries += 1;
    this.retryTimer = this.lib.later(() => {
      this.retryTimer = null;
      void this.storeTyping();
    }, wait);
  }

  private stopRetry() {
    if (this.retryTimer !== null) this.lib.deps.clearTimeout(this.retryTimer);
    this.retryTimer = null;
  }

  /** Whether the pane says its typing is not stored, and why. */
  private showSaveState() {
    const { selectedId } = this.s;
    const reason = selectedId !== null && this.unsaved.has(selectedId) ? this.failedReason : null;
    if (reason !== this.s.unsavedReason) this.set({ unsavedReason: reason });
  }

  /**
   * The library changed outside this page, perhaps replaced by a restore:
   * an id typed into may now name another prompt, or none. Checked between
   * saves, so none of them writes over the other prompt. Typing of a prompt
   * that is not there any more is kept as a gone prompt's; an open prompt
   * not typed into shows what its id holds now.
   */
  recheckAfterChange = (): Promise<void> => {
    this.saves = this.saves.then(() => this.recheck());
    return this.saves;
  };

  private async recheck() {
    const { store } = this.lib.deps;
    const same = (fresh: Prompt | null, createdAt: string) => fresh !== null && fresh.created_at === createdAt;
    try {
      for (const [id, edit] of [...this.unsaved]) {
        if (same(await store.getPrompt(id), edit.createdAt)) continue;
        this.unsaved.delete(id);
        this.promptGone(id, new Error(PROMPT_GONE_MESSAGE));
      }
      const { selectedId: id, selectedPrompt: record, selectedGone, editedId } = this.s;
      if (id === null || record === null || selectedGone) return;
      const fresh = await store.getPrompt(id);
      if (same(fresh, record.created_at) || this.s.selectedPrompt !== record) return;
      if (editedId === id) this.promptGone(id, null);
      else if (fresh === null) this.set(this.cleared());
      // Not awaited: it waits for the saves, this check among them.
      else void this.selectPrompt(id);
    } catch (error) {
      this.lib.fail('Reading the changed library', error);
    }
  }

  /**
   * The pane's typing, whose prompt is gone, as a new prompt: the typed title
   * and body, the tags shown, the collection if it is still there. The pane
   * goes on with the new prompt, typing done meanwhile included.
   */
  saveGoneAsNew = async () => {
    const { selectedId: goneId, selectedPrompt: record, selectedGone, detailTitle, detailBody, selectedTags } = this.s;
    if (!selectedGone || record === null || this.creating) return;
    const title = detailTitle.trim();
    const body = detailBody.trim();
    if (this.lib.refuseOversized('Saving as a new prompt', title, body)) return;
    const { store } = this.lib.deps;
    this.creating = true;
    try {
      // A restore may have replaced the collections too.
      await this.lib.sidebar.reloadCounts();
      const kept = this.lib.sidebar.store.get().allCollections.some((c) => c.id === record.collection_id);
      const id = await store.createPrompt(title, body, kept ? record.collection_id : null);
      for (const tag of selectedTags) await store.addTagToPrompt(id, await store.getOrCreateTag(tag.name));
      this.lib.deps.announceChange?.();
      const fresh = await store.getPrompt(id);
      const tags = await store.listPromptTags(id);
      if (this.s.selectedId === goneId && this.s.selectedGone && fresh) {
        this.set({ selectedId: id, selectedPrompt: fresh, selectedTags: tags, selectedTrashed: false, selectedGone: false, editedId: id });
        // Typed while it was created: stored like any typing.
        if (this.s.detailTitle !== detailTitle || this.s.detailBody !== detailBody) void this.saveDetail(false);
      }
      await this.lib.list.reload();
      await this.lib.sidebar.reloadCounts();
    } catch (error) {
      this.lib.fail('Saving as a new prompt', error);
    } finally {
      this.creating = false;
    }
  };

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
      // Typing of it is deleted with it.
      this.unsaved.delete(id);
      this.set({ ...this.cleared(), selectedTrashed: false });
      await this.lib.list.reload();
      await this.lib.sidebar.reloadCounts();
    } catch (error) {
      this.lib.fail('Deleting the prompt', error);
    }
  };
}
