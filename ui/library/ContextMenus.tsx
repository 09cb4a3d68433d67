// The collection menu and the prompt menu, over a backdrop that takes the
// first press anywhere else.
import type { ComponentChildren } from 'preact';
import { useLayoutEffect } from 'preact/hooks';
import { listen } from '../shared/bridge';
import { useStore } from '../shared/state';
import { useLibrary } from './context';
import { ChevronRightIcon } from '../shared/icons';
import type { MenuAt } from './model';

export function Menu({
  at,
  class: extra,
  onClose,
  children,
}: {
  at: MenuAt;
  class?: string;
  onClose?: () => void;
  children: ComponentChildren;
}) {
  const { sidebar } = useLibrary();
  const close = onClose ?? sidebar.closeMenus;
  // Attached before paint: an Escape pressed as soon as the menu shows must close it.
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    const onBlur = () => close();
    document.addEventListener('keydown', onKey);
    window.addEventListener('blur', onBlur);
    // The desktop tells the page when its window loses the focus to another application.
    const unlisten = listen<boolean>('focus-changed', (focused) => {
      if (!focused) close();
    });
    return () => {
      document.removeEventListener('keydown', onKey);
      window.removeEventListener('blur', onBlur);
      void unlisten.then((stop) => stop());
    };
  }, [close]);
  return (
    <>
      <div
        class="library-context-menu-backdrop"
        onMouseDown={close}
        onContextMenu={(event) => {
          event.preventDefault();
          close();
        }}
      />
      <div
        class={`library-context-menu${extra ? ` ${extra}` : ''}`}
        role="menu"
        style={{ left: `${at.x}px`, top: `${at.y}px` }}
        onContextMenu={(event) => event.preventDefault()}
      >
        {children}
      </div>
    </>
  );
}

export function Item({ danger, onClick, children }: { danger?: boolean; onClick: () => void; children: ComponentChildren }) {
  return (
    <button type="button" role="menuitem" class={`library-context-menu-item${danger ? ' danger' : ''}`} onClick={onClick}>
      {children}
    </button>
  );
}

export function ContextMenus() {
  const { editor, portable, sidebar, trash } = useLibrary();
  const sidebarState = useStore(sidebar.store);
  if (sidebarState.collectionMenu) {
    const { id } = sidebarState.collectionMenu;
    return (
      <Menu at={sidebarState.collectionMenu}>
        <Item onClick={() => sidebar.startRename(id)}>Rename</Item>
        <Item onClick={() => void portable.exportTo('json', id)}>Export as JSON…</Item>
        <Item onClick={() => void portable.exportTo('markdown', id)}>Export as Markdown…</Item>
        <Item danger onClick={() => sidebar.askDeleteCollection(id)}>
          Delete
        </Item>
      </Menu>
    );
  }
  if (sidebarState.promptMenu) {
    const { id } = sidebarState.promptMenu;
    return (
      <Menu at={sidebarState.promptMenu} class="library-context-menu-prompt">
        <Item onClick={() => void editor.copyFromMenu(id)}>Copy</Item>
        <Item onClick={() => void editor.resetRanking(id)}>Reset ranking</Item>
        <div class="library-context-menu-submenu-wrap">
          <button type="button" role="menuitem" aria-haspopup="menu" class="library-context-menu-item library-context-menu-submenu-trigger">
            <span>Move to</span>
            <ChevronRightIcon size={14} />
          </button>
          <div class="library-context-menu-submenu" role="menu">
            <div class="library-context-menu-submenu-list">
              <Item onClick={() => void sidebar.movePromptTo(id, null)}>No collection</Item>
            {sidebarState.allCollections.map((collection) => (
              <Item key={collection.id} onClick={() => void sidebar.movePromptTo(id, collection.id)}>
                {collection.name}
              </Item>
            ))}
            </div>
          </div>
        </div>
        <Item
          danger
          onClick={() => {
            sidebar.closeMenus();
            void trash.trashWithUndo(id, false);
          }}
        >
          Delete
        </Item>
      </Menu>
    );
  }
  return null;
}
