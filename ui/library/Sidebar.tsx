// Left column: title bar, search, navigation with counts and collections, footer.
import { useLayoutEffect, useRef } from 'preact/hooks';
import { AccessibilityCardMount } from './mounts';
import { drag, useLibrary } from './context';
import { ChevronDownIcon, ChevronRightIcon, FolderIcon, MoonIcon, PlusIcon, SearchIcon, SidebarIcon, StarIcon, SunIcon, TrashIcon } from './icons';
import { promptCountText, viewCount } from './logic';

export function ThemeButton() {
  const { m, s } = useLibrary();
  const label = s.theme === 'dark' ? 'Switch to light mode' : 'Switch to dark mode';
  return (
    <button type="button" class="library-sidebar-theme-btn" title={label} aria-label={label} onClick={m.toggleTheme}>
      {s.theme === 'dark' ? <SunIcon /> : <MoonIcon />}
    </button>
  );
}

export function SidebarButton() {
  const { m, s } = useLibrary();
  const label = s.sidebarCollapsed ? 'Expand sidebar' : 'Collapse sidebar';
  return (
    <button type="button" class="library-sidebar-collapse-btn" title={label} aria-label={label} onClick={m.toggleSidebar}>
      <SidebarIcon />
    </button>
  );
}

function TitleBar() {
  const { s } = useLibrary();
  return (
    <div class="library-titlebar">
      <div class="library-titlebar-brand" {...drag}>
        <span class="library-titlebar-title">Corvella</span>
        <span class="library-titlebar-count">{promptCountText(viewCount(s))}</span>
      </div>
      <div class="library-titlebar-drag" {...drag} />
    </div>
  );
}

function SearchField() {
  const { m, s } = useLibrary();
  return (
    <div class="library-search-wrap" {...drag}>
      <SearchIcon size={14} class="library-search-icon" />
      <input
        type="search"
        class="library-search"
        placeholder="Search"
        value={s.searchText}
        onInput={(event) => m.setSearch(event.currentTarget.value)}
      />
    </div>
  );
}

function RenameField() {
  const { m, s } = useLibrary();
  const input = useRef<HTMLInputElement>(null);
  // Before paint: the first key typed after Rename must land in the field.
  useLayoutEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  const swallow = (event: Event) => event.stopPropagation();
  return (
    <input
      ref={input}
      class="library-collection-rename-input"
      aria-label="Rename collection"
      value={s.renameText}
      onInput={(event) => m.set({ renameText: event.currentTarget.value })}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          void m.commitRename();
        } else if (event.key === 'Escape') {
          event.preventDefault();
          m.cancelRename();
        }
      }}
      onBlur={() => void m.commitRename()}
      onMouseDown={swallow}
      onClick={swallow}
    />
  );
}

function Navigation() {
  const { m, s } = useLibrary();
  const allActive = !s.showTrash && s.currentCollectionId === null;
  return (
    <nav class="library-nav" {...drag}>
      <button type="button" class={`library-collection-item${allActive ? ' active' : ''}`} onClick={m.showAll}>
        <StarIcon />
        <span class="library-collection-name">All Prompts</span>
        <span class="library-collection-count">{s.allCount}</span>
      </button>
      <button type="button" class={`library-collection-item${s.showTrash ? ' active' : ''}`} onClick={m.showTrashView}>
        <TrashIcon />
        <span class="library-collection-name">Recently Deleted</span>
        <span class="library-collection-count">{s.trashCount}</span>
      </button>
      {s.allCollections.length > 0 && (
        <button
          type="button"
          class="library-collections-label-btn"
          aria-expanded={!s.collectionsFolded}
          onClick={m.toggleCollectionsFolded}
        >
          {s.collectionsFolded ? <ChevronRightIcon size={12} /> : <ChevronDownIcon size={12} />}
          <span class="library-collections-label">Collections</span>
        </button>
      )}
      {!s.collectionsFolded &&
        s.allCollections.map((collection) => {
          const active = !s.showTrash && s.currentCollectionId === collection.id;
          return (
            // A div, not a button: it holds the rename field while renaming.
            <div
              role="button"
              tabIndex={0}
              key={collection.id}
              class={`library-collection-item${active ? ' active' : ''}`}
              onClick={() => m.showCollection(collection.id)}
              onKeyDown={(event) => {
                if (event.target === event.currentTarget && (event.key === 'Enter' || event.key === ' ')) {
                  event.preventDefault();
                  m.showCollection(collection.id);
                }
              }}
              onContextMenu={(event) => {
                event.preventDefault();
                m.openCollectionMenu(collection.id, event.clientX, event.clientY);
              }}
            >
              <FolderIcon />
              {s.renamingCollectionId === collection.id ? (
                <RenameField />
              ) : (
                <span class="library-collection-name">{collection.name}</span>
              )}
              <span class="library-collection-count">{s.collectionCounts.get(collection.id) ?? 0}</span>
            </div>
          );
        })}
    </nav>
  );
}

function Footer() {
  const { m } = useLibrary();
  return (
    <div class="library-sidebar-footer">
      <button type="button" class="library-new-collection" onClick={m.openNewCollection}>
        <span class="library-new-collection-icon">
          <PlusIcon />
        </span>
        <span class="library-new-collection-label">New collection</span>
      </button>
      <ThemeButton />
      <SidebarButton />
    </div>
  );
}

export function Sidebar() {
  const { s } = useLibrary();
  return (
    <aside class={`library-sidebar${s.sidebarCollapsed ? ' collapsed' : ''}`} {...drag}>
      {!s.sidebarCollapsed && (
        <>
          <TitleBar />
          <SearchField />
          <Navigation />
          <AccessibilityCardMount />
          <Footer />
        </>
      )}
    </aside>
  );
}
