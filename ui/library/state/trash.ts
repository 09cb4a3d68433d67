// Moving prompts to the trash with the undo toast, and the page's failure notice.
import { displayTitle } from '../../shared/display-title';
import { describeFailure } from '../../shared/failure';
import { createStore } from '../../shared/state';
import type { LibraryModel } from '../model';

export interface TrashState {
  toastVisible: boolean;
  toastPromptId: number | null;
  toastLabel: string;
  /** The last failed action, as the page shows it; null when none is shown. */
  failure: string | null;
}

export const TOAST_MS = 6_000;

export const initialTrash = (): TrashState => ({
  toastVisible: false,
  toastPromptId: null,
  toastLabel: '',
  failure: null,
});

export class TrashConcern {
  readonly store = createStore(initialTrash());
  private toastTimer: unknown = null;

  constructor(private readonly lib: LibraryModel) {}

  /** Shows what failed (one notice at a time: the same failure again changes nothing) and logs it. */
  fail(what: string, error: unknown): void {
    const failure = describeFailure(what, error);
    if (failure !== this.store.get().failure) this.store.set({ failure });
  }

  dismissFailure = () => this.store.set({ failure: null });

  trashWithUndo = async (id: number, fromDetail: boolean) => {
    const { store } = this.lib.deps;
    const { editor } = this.lib;
    try {
      let record = fromDetail ? editor.store.get().selectedPrompt : null;
      if (!fromDetail) record = await store.getPrompt(id);
      const label = record ? displayTitle(record) : 'Prompt';
      await store.trashPrompt(id);
      this.store.set({ toastPromptId: id, toastLabel: label });
      if (fromDetail || id === editor.store.get().selectedId) editor.store.set(editor.cleared());
      await this.lib.list.reload();
      await this.lib.sidebar.reloadCounts();
      this.showToast();
    } catch (error) {
      this.fail('Moving the prompt to Recently Deleted', error);
    }
  };

  private showToast() {
    this.stopToastTimer();
    this.store.set({ toastVisible: true });
    this.toastTimer = this.lib.later(() => {
      this.toastTimer = null;
      this.store.set({ toastVisible: false });
    }, TOAST_MS);
  }

  private stopToastTimer() {
    if (this.toastTimer !== null) this.lib.deps.clearTimeout(this.toastTimer);
    this.toastTimer = null;
  }

  closeToast = () => {
    this.stopToastTimer();
    this.store.set({ toastVisible: false });
  };

  undoTrash = async () => {
    const id = this.store.get().toastPromptId;
    if (id === null) return;
    try {
      await this.lib.deps.store.restorePrompt(id);
      await this.lib.list.reload();
      await this.lib.sidebar.reloadCounts();
      this.closeToast();
      this.store.set({ toastPromptId: null });
    } catch (error) {
      this.fail('Restoring the prompt', error);
    }
  };
}
