// Middle column: header with the toolbar and the sort-and-filter popup, then
// the list of the current view.
import { memo } from 'preact/compat';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { displayTitle } from '../shared/display-title';
import { useEscape } from '../shared/use-escape';
import type { Collection, Found, PromptRow } from '../shared/store';
import { Marked } from '../shared/marked';
import { useStore } from '../shared/state';
import { drag, useLibrary } from './context';
import { CheckIcon, CopyIcon, FilterIcon, PlusIcon, SparkleIcon } from '../shared/icons';
import { SORT_OPTIONS, rowOf, sortPrompts, withPinned } from './logic';
import type { LibraryModel } from './model';
import { ROW_HEIGHT, ROW_WITH_SUBLABEL_HEIGHT, rowOffsets, visibleRange } from './rows';
import { SidebarButton, ThemeButton } from './Sidebar';
import { searching, sortOf } from './state/list';

function SortFilter() {
  const { list } = useLibrary();
  const listState = useStore(list.store);
  const wrap = useRef<HTMLDivElement>(null);
  useEscape(listState.sortPopupOpen, list.closeSortPopup);
  useLayoutEffect(() => {
    if (!listState.sortPopupOpen) return;
    const onPress = (event: MouseEvent) => {
      if (!wrap.current?.contains(event.target as Node)) list.closeSortPopup();
    };
    document.addEventListener('mousedown', onPress, true);
    return () => document.removeEventListener('mousedown', onPress, true);
  }, [list, listState.sortPopupOpen]);
  return (
    <div class="library-sort-filter-wrap" ref={wrap}>
      <button
        type="button"
        class={`library-toolbar-sort${listState.sortPopupOpen ? ' open' : ''}`}
        title="Sort & filter"
        aria-label="Sort and filter"
        aria-expanded={listState.sortPopupOpen}
        onClick={list.toggleSortPopup}
      >
        <FilterIcon />
      </button>
      {listState.sortPopupOpen && (
        <div class="library-sort-filter-popup">
          <div class="library-sort-filter-section">
            <div class="library-sort-filter-label">Sort by</div>
            {SORT_OPTIONS.filter((option) => !option.searching || searching(listState)).map(({ key, label }) => (
              <button
                type="button"
                key={key}
                class={`library-sort-filter-option${sortOf(listState) === key ? ' active' : ''}`}
                onClick={() => list.setSortKey(key)}
              >
                {label}
              </button>
            ))}
          </div>
          <div class="library-sort-filter-section">
            <div class="library-sort-filter-label">Filter by tag</div>
            {listState.usedTags.length === 0 ? (
              <div class="library-sort-filter-empty">No tags yet</div>
            ) : (
              listState.usedTags.map((tag) => (
                <label key={tag.id} class="library-sort-filter-tag">
                  <input type="checkbox" checked={listState.tagFilter.includes(tag.id)} onChange={() => list.toggleTagFilter(tag.id)} />
                  <span>{tag.name}</span>
                </label>
              ))
            )}
          </div>
        </div>
      )}
    </div>
  );
}

/** The row's second line: the body around the search's match, else the collection. */
function sublabelOf(prompt: Found<PromptRow>, collections: ReadonlyMap<number, Collection>): 'snippet' | 'collection' | null {
  if (prompt.match && prompt.match.snippet !== '') return 'snippet';
  return prompt.collection_id !== null && collections.has(prompt.collection_id) ? 'collection' : null;
}

/** The title, with what the search matched marked when the title is what is shown. */
export function MarkedTitle({ prompt }: { prompt: Found<PromptRow> | Found<{ title: string; body: string }> }) {
  const shown = displayTitle(prompt);
  return <Marked text={shown} marks={shown === prompt.title ? prompt.match?.title : undefined} />;
}

interface RowProps {
  prompt: Found<PromptRow>;
  collection: Collection | undefined;
  sublabel: 'snippet' | 'collection' | null;
  active: boolean;
  copied: boolean;
  inTrash: boolean;
  /** The list's one Tab stop: the selected row, or the first drawn one. */
  tabStop: boolean;
  top: number;
  library: LibraryModel;
}

// Rows only re-render when their own inputs change: a keystroke re-renders the page, not every row.
const Row = memo(function Row({ prompt, collection, sublabel, active, copied, inTrash, tabStop, top, library }: RowProps) {
  const copy = () => void library.editor.copyFromRow(prompt.id);
  const copyLabel = copied ? 'Copied' : 'Copy prompt content';
  return (
    <li
      class="library-list-row"
      style={{ top: `${top}px`, height: `${sublabel !== null ? ROW_WITH_SUBLABEL_HEIGHT : ROW_HEIGHT}px` }}
    >
      {/* A div with the button role: a real button may not hold the copy control, a tab stop of its own. */}
      <div
        role="button"
        tabIndex={tabStop ? 0 : -1}
        data-prompt-id={prompt.id}
        class={`library-item${active ? ' active' : ''}`}
        onClick={() => void library.editor.selectPrompt(prompt.id)}
        onKeyDown={(event) => {
          if (event.target !== event.currentTarget) return;
          if (event.key === 'ArrowRight') {
            // The copy control is reached from its row, not by Tab.
            event.preventDefault();
            (event.currentTarget.querySelector('.library-item-copy') as HTMLElement | null)?.focus();
            return;
          }
          if (event.key !== 'Enter' && event.key !== ' ') return;
          event.preventDefault();
          void library.editor.selectPrompt(prompt.id);
        }}
        onContextMenu={(event) => {
          if (inTrash) return;
          event.preventDefault();
          library.sidebar.openPromptMenu(prompt.id, event.clientX, event.clientY);
        }}
      >
        <SparkleIcon class="library-item-icon" gradient="library-sparkle-gradient" />
        <span class="library-item-text">
          <span class="library-item-title">
            <MarkedTitle prompt={prompt} />
          </span>
          {sublabel === 'snippet' && prompt.match ? (
            <span class="library-item-sublabel library-item-snippet">
              <Marked text={prompt.match.snippet} marks={prompt.match.snippet_marks} />
            </span>
          ) : (
            sublabel === 'collection' && collection && <span class="library-item-sublabel">{collection.name}</span>
          )}
        </span>
        <span
          role="button"
          tabIndex={-1}
          class={`library-item-copy${copied ? ' copied' : ''}`}
          title={copyLabel}
          aria-label={copyLabel}
          onMouseDown={(event) => {
            event.preventDefault();
            event.stopPropagation();
          }}
          onClick={(event) => {
            event.stopPropagation();
            copy();
          }}
          onKeyDown={(event) => {
            if (event.key === 'ArrowLeft') {
              event.preventDefault();
              event.stopPropagation();
              (event.currentTarget.closest('.library-item') as HTMLElement | null)?.focus();
              return;
            }
            if (event.key !== 'Enter' && event.key !== ' ') return;
            event.preventDefault();
            event.stopPropagation();
            copy();
          }}
        >
          {copied ? <CheckIcon /> : <CopyIcon />}
        </span>
      </div>
    </li>
  );
});

/** The active tag filter, in sight once its pop-up has closed. */
function ActiveFilter() {
  const { list } = useLibrary();
  const listState = useStore(list.store);
  if (listState.showTrash || listState.tagFilter.length === 0) return null;
  const names = new Map(listState.usedTags.map((tag) => [tag.id, tag.name]));
  return (
    <div class="library-active-filter" role="group" aria-label="Tag filter">
      {listState.tagFilter.map((id) => {
        const name = names.get(id) ?? 'Tag';
        return (
          <span class="library-filter-chip" key={id}>
            {name}
            <button type="button" class="library-filter-chip-remove" aria-label={`Remove filter ${name}`} onClick={() => list.toggleTagFilter(id)}>
              ×
            </button>
          </span>
        );
      })}
      <button type="button" class="library-filter-clear" onClick={list.clearTagFilter}>
        Clear
      </button>
    </div>
  );
}

/** What an empty list says, so the pane is never blank. */
function emptyHint(s: { showTrash: boolean; searchText: string; tagFilter: number[]; currentCollectionId: number | null }): [string, string] {
  if (s.showTrash) return ['Recently Deleted is empty', 'Deleted prompts stay here until you delete them permanently.'];
  if (s.searchText.trim() !== '' || s.tagFilter.length > 0) return ['No matching prompts', 'Try other words, or clear the search and the tag filter.'];
  if (s.currentCollectionId !== null) return ['This collection is empty', 'Add a prompt with New Prompt, or move one here from its menu.'];
  return ['No prompts yet', 'Create your first one with New Prompt.'];
}

/** Rows drawn beyond the viewport on each side, so fast scrolling shows no gaps. */
const OVERSCAN_ROWS = 8;
/** Space above the first row and below the last one. */
const LIST_PADDING = 8;

function PromptRows() {
  const library = useLibrary();
  const { list, editor, sidebar } = library;
  const listState = useStore(list.store);
  const editorState = useStore(editor.store);
  const sidebarState = useStore(sidebar.store);
  const section = useRef<HTMLDivElement>(null);
  const [viewport, setViewport] = useState({ top: 0, height: 800 });

  const collections = useMemo(() => new Map(sidebarState.allCollections.map((c) => [c.id, c])), [sidebarState.allCollections]);
  // The prompt being edited is listed until the user leaves it, in the view or not.
  const { editedId, selectedPrompt } = editorState;
  const pinned = useMemo(
    () => (editedId !== null && selectedPrompt?.id === editedId ? rowOf(selectedPrompt) : null),
    [editedId, selectedPrompt],
  );
  const sorted = useMemo(
    () => sortPrompts(withPinned(listState.listedPrompts, pinned), sortOf(listState), !listState.showTrash),
    [listState.listedPrompts, pinned, listState.sortKey, listState.searchSortKey, listState.searchText, listState.showTrash],
  );
  const offsets = useMemo(
    () => rowOffsets(sorted.map((p) => sublabelOf(p, collections) !== null)),
    [sorted, collections],
  );

  useLayoutEffect(() => {
    const element = section.current;
    if (!element) return;
    const measure = () => setViewport({ top: element.scrollTop, height: element.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    element.addEventListener('scroll', measure, { passive: true });
    return () => {
      observer.disconnect();
      element.removeEventListener('scroll', measure);
    };
  }, []);

  // Arrow keys move the selection; the row they reach takes the focus once it is drawn.
  const focusAfterRender = useRef<number | null>(null);
  useLayoutEffect(() => {
    const id = focusAfterRender.current;
    if (id === null) return;
    const target = section.current?.querySelector<HTMLElement>(`.library-item[data-prompt-id="${id}"]`);
    if (!target) return;
    focusAfterRender.current = null;
    target.focus({ preventScroll: true });
    target.scrollIntoView({ block: 'nearest' });
  });
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    const from = (event.target as HTMLElement).closest<HTMLElement>('.library-item');
    if (!from) return;
    event.preventDefault();
    const current = sorted.findIndex((p) => String(p.id) === from.dataset.promptId);
    const next = Math.max(0, Math.min(sorted.length - 1, current + (event.key === 'ArrowDown' ? 1 : -1)));
    if (current < 0 || next === current) return;
    const element = section.current;
    if (element) {
      // Scroll the row into the drawn range first; the focus step makes it exact.
      const top = offsets[next]!;
      const bottom = offsets[next + 1]! + LIST_PADDING;
      if (top < element.scrollTop) element.scrollTop = top;
      else if (bottom > element.scrollTop + element.clientHeight) element.scrollTop = bottom - element.clientHeight;
      setViewport({ top: element.scrollTop, height: element.clientHeight });
    }
    const id = sorted[next]!.id;
    focusAfterRender.current = id;
    void editor.selectPrompt(id);
  };

  const [start, end] = visibleRange(offsets, viewport.top - LIST_PADDING, viewport.height, OVERSCAN_ROWS);
  const drawnSelected = sorted.slice(start, end).some((p) => p.id === editorState.selectedId);
  const selectedIndex = useMemo(() => sorted.findIndex((p) => p.id === editorState.selectedId), [sorted, editorState.selectedId]);
  // The view is listed a window at a time: the rows drawn, or the selection,
  // near the listed end ask for the next window. Also after each load, which
  // leaves out a window asked for while it ran.
  const reached = Math.max(end, selectedIndex + 1);
  useEffect(() => {
    if (listState.more && !listState.loading) void list.reached(reached);
  }, [list, reached, listState.more, listState.loading, listState.listedPrompts]);
  const rows = [];
  for (let i = start; i < end; i++) {
    const prompt = sorted[i]!;
    rows.push(
      <Row
        key={prompt.id}
        prompt={prompt}
        collection={prompt.collection_id === null ? undefined : collections.get(prompt.collection_id)}
        sublabel={sublabelOf(prompt, collections)}
        active={prompt.id === editorState.selectedId}
        copied={editorState.copiedKey === prompt.id}
        inTrash={listState.showTrash}
        tabStop={drawnSelected ? prompt.id === editorState.selectedId : i === start}
        top={offsets[i]!}
        library={library}
      />,
    );
  }

  return (
    <div class="library-prompts-section" ref={section} onKeyDown={onKeyDown} {...drag}>
      {/* A reload keeps the rows in place (and the keyboard focus on them); only a first load shows the wait. */}
      {listState.loading && sorted.length === 0 ? (
        <div class="library-loading">Loading…</div>
      ) : sorted.length === 0 ? (
        <div class="library-list-empty" {...drag}>
          <div class="library-list-empty-title">{emptyHint(listState)[0]}</div>
          <div class="library-list-empty-text">{emptyHint(listState)[1]}</div>
        </div>
      ) : (
        <ul class="library-list" style={{ height: `${offsets[offsets.length - 1]! + LIST_PADDING}px` }}>
          {rows}
        </ul>
      )}
    </div>
  );
}

export function PromptList() {
  const { list, editor, sidebar } = useLibrary();
  const listState = useStore(list.store);
  const sidebarState = useStore(sidebar.store);
  return (
    <section class={`library-list-pane${sidebarState.sidebarCollapsed ? ' sidebar-collapsed' : ''}`} {...drag}>
      <div class="library-list-header" {...drag}>
        <div class="library-list-toolbar" {...drag}>
          {!listState.showTrash && (
            <>
              <button
                type="button"
                class="library-toolbar-add"
                title="New Prompt"
                aria-label="New Prompt"
                onClick={() => editor.startNewPrompt()}
              >
                <PlusIcon />
                New Prompt
              </button>
              <SortFilter />
            </>
          )}
        </div>
      </div>
      <ActiveFilter />
      <PromptRows />
      {sidebarState.sidebarCollapsed && (
        <div class="library-list-pane-footer">
          <div class="library-list-pane-footer-inner">
            <ThemeButton />
            <SidebarButton />
          </div>
        </div>
      )}
    </section>
  );
}
