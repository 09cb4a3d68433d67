// Left column: title bar, search, navigation with counts and collections, footer.
import { useLayoutEffect, useRef } from 'preact/hooks';
import { useStore } from '../shared/state';
import { drag, useLibrary } from './context';
import { PortableButton } from './Portable';
import { AccessibilityCard } from './welcome/Accessibility';
import { ChevronDownIcon, ChevronRightIcon, FolderIcon, MoonIcon, PlusIcon, SearchIcon, SidebarIcon, StarIcon, SunIcon, TrashIcon } from '../shared/icons';
import { promptCountText, viewCount } from './logic';

export function ThemeButton() {
  const { sidebar } = useLibrary();
  const sidebarState = useStore(sidebar.store);
  const label = sidebarState.theme === 'dark' ? 'Switch to light mode' : 'Switch to dark mode';
  return (
    <button type="button" class="library-sidebar-theme-btn" title={label} aria-label={label} onClick={sidebar.toggleTheme}>
      {sidebarState.theme === 'dark' ? <SunIcon /> : <MoonIcon />}
    </button>
  );
}

export function SidebarButton() {
  const { sidebar } = useLibrary();
  const sidebarState = useStore(sidebar.store);
  const label = sidebarState.sidebarCollapsed ? 'Expand sidebar' : 'Collapse sidebar';
  return (
    <button type="button" class="library-sidebar-collapse-btn" title={label} aria-label={label} onClick={sidebar.toggleSidebar}>
      <SidebarIcon />
    </button>
  );
}

function TitleBar() {
  const { list, sidebar } = useLibrary();
  const count = viewCount({ ...useStore(list.store), ...useStore(sidebar.store) });
  return (
    <div class="library-titlebar">
      <div class="library-titlebar-brand" {...drag}>
        <span class="library-titlebar-title">Corvella</span>
        <span class="library-titlebar-count">{promptCountText(count)}</span>
      </div>
      <div class="library-titlebar-drag" {...drag} />
      <PortableButton />
    </div>
  );
}

function SearchField() {
  const { list } = useLibrary();
  const listState = useStore(list.store);
  return (
    <div class="library-search-wrap" {...drag}>
      <SearchIcon size={14} class="library-search-icon" />
      <input
        type="search"
        class="library-search"
        placeholder="Search"
        value={listState.searchText}
        onInput={(event) => list.setSearch(event.currentTarget.value)}
      />
    </div>
  );
}

function RenameField() {
  const { sidebar } = useLibrary();
  const sidebarState = useStore(sidebar.store);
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
      value={sidebarState.renameText}
      onInput={(event) => sidebar.setRenameText(event.currentTarget.value)}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          void sidebar.commitRename();
        } else if (event.key === 'Escape') {
          event.preventDefault();
          sidebar.cancelRename();
        }
      }}
      onBlur={() => void sidebar.commitRename()}
      onMouseDown={swallow}
      onClick={swallow}
    />
  );
}

function Navigation() {
  const { list, sidebar } = useLibrary();
  const listState = useStore(list.store);
  const sidebarState = useStore(sidebar.store);
  const allActive = !listState.showTrash && listState.currentCollectionId === null;
  return (
    <nav class="library-nav" {...drag}>
      <button type="button" class={`library-collection-item${allActive ? ' active' : ''}`} onClick={list.showAll}>
        <StarIcon />
        <span class="library-collection-name">All Prompts</span>
        <span class="library-collection-count">{sidebarState.allCount}</span>
      </button>
      <button type="button" class={`library-collection-item${listState.showTrash ? ' active' : ''}`} onClick={list.showTrashView}>
        <TrashIcon />
        <span class="library-collection-name">Recently Deleted</span>
        <span class="library-collection-count">{sidebarState.trashCount}</span>
      </button>
      {sidebarState.allCollections.length > 0 && (
        <button
          type="button"
          class="library-collections-label-btn"
          aria-expanded={!sidebarState.collectionsFolded}
          onClick={sidebar.toggleCollectionsFolded}
        >
          {sidebarState.collectionsFolded ? <ChevronRightIcon size={12} /> : <ChevronDownIcon size={12} />}
          <span class="library-collections-label">Collections</span>
        </button>
      )}
      {!sidebarState.collectionsFolded &&
        sidebarState.allCollections.map((collection) => {
          const active = !listState.showTrash && listState.currentCollectionId === collection.id;
          return (
            // A div, not a button: it holds the rename field while renaming.
            <div
              role="button"
              tabIndex={0}
              key={collection.id}
              class={`library-collection-item${active ? ' active' : ''}`}
              onClick={() => list.showCollection(collection.id)}
              onKeyDown={(event) => {
                if (event.target === event.currentTarget && (event.key === 'Enter' || event.key === ' ')) {
                  event.preventDefault();
                  list.showCollection(collection.id);
                }
              }}
              onContextMenu={(event) => {
                event.preventDefault();
                sidebar.openCollectionMenu(collection.id, event.clientX, event.clientY);
              }}
            >
              <FolderIcon />
              {sidebarState.renamingCollectionId === collection.id ? (
                <RenameField />
              ) : (
                <span class="library-collection-name">{collection.name}</span>
              )}
              <span class="library-collection-count">{sidebarState.collectionCounts.get(collection.id) ?? 0}</span>
            </div>
          );
        })}
    </nav>
  );
}

function Footer() {
  const { sidebar } = useLibrary();
  return (
    <div class="library-sidebar-footer">
      <button type="button" class="library-new-collection" onClick={sidebar.openNewCollection}>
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
  const { sidebar } = useLibrary();
  const sidebarState = useStore(sidebar.store);
  return (
    <aside class={`library-sidebar${sidebarState.sidebarCollapsed ? ' collapsed' : ''}`} {...drag}>
      {!sidebarState.sidebarCollapsed && (
        <>
          <TitleBar />
          <SearchField />
          <Navigation />
          <AccessibilityCard />
          <Footer />
        </>
      )}
    </aside>
  );
}
