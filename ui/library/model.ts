// The library page's state, one store per concern (the list and its filters,
// the selection and editor, the sidebar and collections, the trash and its
// notices), and the few rules that tie one concern to another.
import type { store as Store } from '../shared/store';
import type { LibraryFilesPurpose } from '../shared/types';
import { sizeRefusal } from '../shared/limits';
import { isPromptGone } from '../shared/prompt-gone';
import { EditorConcern } from './state/editor';
import { HistoryConcern } from './state/history';
import { ListConcern } from './state/list';
import { PortableConcern } from './state/portable';
import { SidebarConcern } from './state/sidebar';
import { TrashConcern } from './state/trash';
import type { Theme } from './theme';

export {
  BLANK_TITLE_REASON, COPIED_MS, DETAIL_MARK, PURGE_QUESTION, SAVE_DEBOUNCE_MS, SAVE_RETRY_FIRST_MS, SAVE_RETRY_MAX_MS, SUGGESTIONS_CLOSE_MS,
} from './state/editor';
export type { EditorState, TagField, ViewMode } from './state/editor';
export type { HistoryState } from './state/history';
export { GROW_MARGIN_ROWS, WINDOW_ROWS, type ListState } from './state/list';
export { DEFAULT_COLLECTION_NAME, type MenuAt, type SidebarState } from './state/sidebar';
export { TOAST_MS, type TrashState } from './state/trash';

export interface LibraryDeps {
  store: typeof Store;
  /** Puts a prompt's body on the clipboard with its placeholders filled now. */
  copyPromptBody(body: string): Promise<unknown>;
  /** Asks the user a yes-or-no question in the page. */
  confirm(message: string): Promise<boolean> | boolean;
  /** Shows the theme; `chosen` false: the desktop's, not stored as the user's choice. */
  applyTheme(theme: Theme, chosen?: boolean): void;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  /** Tells the other windows that a prompt's text was stored. */
  announceChange?(): void;
  /** The desktop's file dialog for an import or export; none where the page runs without one. */
  chooseLibraryFiles?(purpose: LibraryFilesPurpose, name?: string): Promise<{ paths: string[] }>;
}

export class LibraryModel {
  readonly list: ListConcern;
  readonly editor: EditorConcern;
  readonly sidebar: SidebarConcern;
  readonly trash: TrashConcern;
  readonly portable: PortableConcern;
  readonly history: HistoryConcern;

  constructor(
    readonly deps: LibraryDeps,
    theme: Theme,
  ) {
    this.list = new ListConcern(this);
    this.editor = new EditorConcern(this);
    this.sidebar = new SidebarConcern(this, theme);
    this.trash = new TrashConcern(this);
    this.portable = new PortableConcern(this);
    this.history = new HistoryConcern(this);

    let before = this.list.store.get();
    this.list.store.subscribe(() => {
      const after = this.list.store.get();
      const was = before;
      before = after;
      const edited = this.editor.store.get();
      // A list that empties takes the selection (and an open form) with it,
      // unless the prompt being edited is the one it lost.
      if (was.listedPrompts.length > 0 && after.listedPrompts.length === 0 && edited.editedId === null) {
        this.editor.store.set(this.editor.cleared());
      }
      // Another view is leaving the prompt being edited: it is listed as the view has it.
      if (ListConcern.viewChanged(was, after) && edited.editedId !== null) this.editor.store.set({ editedId: null });
      if (ListConcern.viewChanged(was, after) || ListConcern.wantsWhole(was, after)) void this.list.reload();
      if (was.showTrash && !after.showTrash) void this.list.loadUsedTags();
    });
  }

  /** Theme applied and the first reads asked for; settles once the list, counts and tags are in. */
  start(): Promise<void> {
    this.deps.applyTheme(this.sidebar.store.get().theme, false);
    return this.reloadFromStore();
  }

  /** The store changed outside this page (another program, a restore): everything shown is read again. */
  libraryChanged(): Promise<void> {
    return Promise.allSettled([this.reloadFromStore(), this.editor.recheckAfterChange()]).then(() => {});
  }

  /** Lists, counts and tags read again: the store changed outside this page. Settles once all three are in. */
  reloadFromStore(): Promise<void> {
    // Each read shows its own failure in the page.
    return Promise.allSettled([this.list.reload(), this.sidebar.reloadCounts(), this.list.loadUsedTags()]).then(() => {});
  }

  /** Shows a failed action in the page's notice and logs it. */
  fail(what: string, error: unknown): void {
    this.trash.fail(what, error);
    // The prompt acted on was deleted elsewhere: its row goes too.
    if (isPromptGone(error)) void this.reloadFromStore();
  }

  /** The store's refusal of an oversized title or body, found before asking it. */
  refuseOversized(what: string, title: string, body: string): boolean {
    const refusal = sizeRefusal('title', title) ?? sizeRefusal('body', body);
    if (refusal === null) return false;
    this.fail(what, new Error(refusal));
    return true;
  }

  later(run: () => void, ms: number): unknown {
    return this.deps.setTimeout(run, ms);
  }

  /** Whether a prompt chosen now comes from the trash: the trash is listed and holds it. */
  listsTrashed(id: number): boolean {
    const { showTrash, listedPrompts } = this.list.store.get();
    return showTrash && listedPrompts.some((p) => p.id === id);
  }

  /** Stores typing not yet stored and waits for every save under way. */
  flushEdits = (): Promise<void> => this.editor.flushEdits();
}
