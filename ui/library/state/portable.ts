// Moving the library in and out: the import and export menu, the desktop's
// file dialog, and what the page tells afterwards.
import type { ExportResult, ImportReport, LibraryFilesPurpose } from '../../shared/types';
import { createStore } from '../../shared/state';
import type { LibraryModel } from '../model';
import type { MenuAt } from './sidebar';

export interface PortableState {
  /** The footer's import and export menu, where it is open. */
  menu: MenuAt | null;
  /** An import or export is under way; the menu's items wait for it. */
  busy: boolean;
  report: ImportReport | null;
  exported: ExportResult | null;
}

export const initialPortable = (): PortableState => ({ menu: null, busy: false, report: null, exported: null });

export type ExportFormat = 'json' | 'markdown';

export class PortableConcern {
  readonly store = createStore(initialPortable());

  constructor(private readonly lib: LibraryModel) {}

  openMenu = (x: number, y: number) => this.store.set({ menu: { id: 0, x, y } });
  closeMenu = () => this.store.set({ menu: null });
  closeReport = () => this.store.set({ report: null, exported: null });

  /** The whole library, or one collection when an id is given. */
  exportTo = async (format: ExportFormat, collectionId: number | null = null) => {
    this.store.set({ menu: null });
    this.lib.sidebar.closeMenus();
    const chooser = this.lib.deps.chooseLibraryFiles;
    if (!chooser || this.store.get().busy) return;
    const name = collectionId === null ? undefined : this.collectionName(collectionId);
    const purpose: LibraryFilesPurpose = format === 'json' ? 'export_json' : 'export_markdown';
    await this.run('Exporting the library', async () => {
      const { paths } = await chooser(purpose, name);
      if (paths.length === 0) return;
      await this.lib.flushEdits();
      const exported = await this.lib.deps.store.exportLibrary(format, paths[0], collectionId);
      this.store.set({ exported });
    });
  };

  importFiles = async () => {
    this.store.set({ menu: null });
    const chooser = this.lib.deps.chooseLibraryFiles;
    if (!chooser || this.store.get().busy) return;
    await this.run('Importing prompts', async () => {
      const { paths } = await chooser('import');
      if (paths.length === 0) return;
      await this.lib.flushEdits();
      const report = await this.lib.deps.store.importLibrary(paths);
      this.store.set({ report });
      if (report.added > 0) {
        void this.lib.reloadFromStore();
        this.lib.deps.announceChange?.();
      }
    });
  };

  private collectionName(id: number): string | undefined {
    return this.lib.sidebar.store.get().allCollections.find((c) => c.id === id)?.name;
  }

  private async run(what: string, step: () => Promise<void>): Promise<void> {
    this.store.set({ busy: true });
    try {
      await step();
    } catch (error) {
      this.lib.fail(what, error);
    } finally {
      this.store.set({ busy: false });
    }
  }
}
