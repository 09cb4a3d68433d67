// The footer's import and export menu and what an import or export did.
import { useStore } from '../shared/state';
import { Item, Menu } from './ContextMenus';
import { Modal } from './Dialogs';
import { useLibrary } from './context';

export function PortableButton() {
  const { portable } = useLibrary();
  const label = 'Import and export';
  return (
    <button
      type="button"
      class="library-sidebar-portable-btn"
      title={label}
      aria-label={label}
      aria-haspopup="menu"
      onClick={(event) => {
        const box = event.currentTarget.getBoundingClientRect();
        // Below the button, its right edge under the button's.
        portable.openMenu(Math.max(8, box.right - 180), box.bottom + 4);
      }}
    >
      <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">
        <path d="M7 3v14M3 7l4-4 4 4M17 21V7M13 17l4 4 4-4" />
      </svg>
    </button>
  );
}

export function PortableMenu() {
  const { portable } = useLibrary();
  const { menu } = useStore(portable.store);
  if (!menu) return null;
  return (
    <Menu at={menu} class="library-context-menu-portable" onClose={portable.closeMenu}>
      <Item onClick={() => void portable.importFiles()}>Import…</Item>
      <Item onClick={() => void portable.exportTo('json')}>Export as JSON…</Item>
      <Item onClick={() => void portable.exportTo('markdown')}>Export as Markdown…</Item>
    </Menu>
  );
}

const plural = (count: number, one: string, many: string) => `${count} ${count === 1 ? one : many}`;

export function PortableReport() {
  const { portable } = useLibrary();
  const { report, exported } = useStore(portable.store);
  if (!report && !exported) return null;
  return (
    <Modal onClose={portable.closeReport} class="library-portable-report">
      {report ? (
        <>
          <h2 class="library-modal-title">Import finished</h2>
          <p class="library-modal-body library-import-counts">
            {plural(report.added, 'prompt added', 'prompts added')}, {report.matched} already in the library,{' '}
            {plural(report.skipped.length, 'file skipped', 'files skipped')}
          </p>
          {report.skipped.length > 0 && (
            <ul class="library-import-skipped">
              {report.skipped.map((skip) => (
                <li key={skip.file}>
                  <span class="library-import-skipped-file">{skip.file}</span>: {skip.reason}
                </li>
              ))}
            </ul>
          )}
        </>
      ) : (
        exported && (
          <>
            <h2 class="library-modal-title">Export finished</h2>
            <p class="library-modal-body library-export-result">
              {plural(exported.count, 'prompt', 'prompts')} exported to {exported.path}
            </p>
          </>
        )
      )}
      <div class="library-modal-actions">
        <button type="button" class="library-btn primary" onClick={portable.closeReport}>
          Done
        </button>
      </div>
    </Modal>
  );
}
