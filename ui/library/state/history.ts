// The selected prompt's History: its earlier versions, the one being looked
// at, putting one back, copying and naming one.
import type { Version } from '../../shared/store';
import { createStore } from '../../shared/state';
import type { LibraryModel } from '../model';

export interface HistoryState {
  /** The prompt whose History is open; null: closed. */
  promptId: number | null;
  /** Newest first. */
  versions: Version[];
  /** The version shown against the text now. */
  chosen: number | null;
  loading: boolean;
}

export const initialHistory = (): HistoryState => ({ promptId: null, versions: [], chosen: null, loading: false });

export class HistoryConcern {
  readonly store = createStore(initialHistory());

  constructor(private readonly lib: LibraryModel) {}

  private get s() {
    return this.store.get();
  }

  /** Opens the selected prompt's History, its typing stored first so the newest version is in it. */
  open = async (): Promise<void> => {
    const id = this.lib.editor.store.get().selectedId;
    if (id === null) return;
    this.store.set({ promptId: id, versions: [], chosen: null, loading: true });
    await this.lib.flushEdits();
    await this.load(id);
  };

  close = (): void => {
    this.store.set(initialHistory());
  };

  choose = (number: number): void => {
    this.store.set({ chosen: number });
  };

  private async load(id: number, chosen: number | null = null) {
    try {
      const versions = await this.lib.deps.store.listVersions(id);
      if (this.s.promptId !== id) return;
      const keep = chosen ?? this.s.chosen;
      const still = versions.some((version) => version.number === keep);
      this.store.set({ versions, chosen: still ? keep : (versions[0]?.number ?? null), loading: false });
    } catch (error) {
      if (this.s.promptId === id) this.store.set({ loading: false });
      this.lib.fail('Reading the history', error);
    }
  }

  /** Puts the version back; the text it replaces becomes the newest version, so this can be undone. */
  restore = async (number: number): Promise<void> => {
    const id = this.s.promptId;
    if (id === null) return;
    try {
      await this.lib.flushEdits();
      await this.lib.deps.store.restoreVersion(id, number);
      await this.lib.editor.showStored(id);
    } catch (error) {
      this.lib.fail('Restoring the version', error);
    }
    await this.load(id);
  };

  copy = async (number: number): Promise<void> => {
    const version = this.s.versions.find((one) => one.number === number);
    if (!version) return;
    try {
      await this.lib.deps.copyPromptBody(version.body);
    } catch (error) {
      this.lib.fail('Copying the version', error);
    }
  };

  /** Names the version (kept for good); a blank name unmarks it. */
  mark = async (number: number, name: string): Promise<void> => {
    const id = this.s.promptId;
    if (id === null) return;
    try {
      await this.lib.deps.store.markVersion(id, number, name.trim() === '' ? null : name.trim());
    } catch (error) {
      this.lib.fail('Naming the version', error);
    }
    await this.load(id, number);
  };
}
