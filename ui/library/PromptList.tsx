// Middle column: header with the toolbar and the sort-and-filter popup, then
// the list of the current view.
import { memo } from 'preact/compat';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { displayTitle } from '../shared/display-title';
import type { Collection, Prompt } from '../shared/store';
import { drag, useLibrary } from './context';
import { CheckIcon, CopyIcon, FilterIcon, PlusIcon, SparkleIcon } from './icons';
import { SORT_OPTIONS, sortPrompts } from './logic';
import type { LibraryModel } from './model';
import { ROW_HEIGHT, ROW_WITH_SUBLABEL_HEIGHT, rowOffsets, visibleRange } from './rows';
import { SidebarButton, ThemeButton } from './Sidebar';

function SortFilter() {
  const { m, s } = useLibrary();
  const wrap = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!s.sortPopupOpen) return;
    const onPress = (event: MouseEvent) => {
      if (!wrap.current?.contains(event.target as Node)) m.closeSortPopup();
    };
    document.addEventListener('mousedown', onPress, true);
    return () => document.removeEventListener('mousedown', onPress, true);
  }, [m, s.sortPopupOpen]);
  return (
    <div class="library-sort-filter-wrap" ref={wrap}>
      <button
        type="button"
        class={`library-toolbar-sort${s.sortPopupOpen ? ' open' : ''}`}
        title="Sort & filter"
        aria-label="Sort and filter"
        aria-expanded={s.sortPopupOpen}
        onClick={m.toggleSortPopup}
      >
        <FilterIcon />
      </button>
      {s.sortPopupOpen && (
        <div class="library-sort-filter-popup">
          <div class="library-sort-filter-section">
            <div class="library-sort-filter-label">Sort by</div>
            {SORT_OPTIONS.map(({ key, label }) => (
              <button
                type="button"
                key={key}
                class={`library-sort-filter-option${s.sortKey === key ? ' active' : ''}`}
                onClick={() => m.setSortKey(key)}
              >
                {label}
              </button>
            ))}
          </div>
          <div class="library-sort-filter-section">
            <div class="library-sort-filter-label">Filter by tag</div>
            {s.usedTags.length === 0 ? (
              <div class="library-sort-filter-empty">No tags yet</div>
            ) : (
              s.usedTags.map((tag) => (
                <label key={tag.id} class="library-sort-filter-tag">
                  <input type="checkbox" checked={s.tagFilter.includes(tag.id)} onChange={() => m.toggleTagFilter(tag.id)} />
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

interface RowProps {
  prompt: Prompt;
  collection: Collection | undefined;
  active: boolean;
  copied: boolean;
  inTrash: boolean;
  top: number;
  m: LibraryModel;
}

// Rows only re-render when their own inputs change: a keystroke re-renders the page, not every row.
const Row = memo(function Row({ prompt, collection, active, copied, inTrash, top, m }: RowProps) {
  const copy = () => void m.copyFromRow(prompt.id);
  const copyLabel = copied ? 'Copied' : 'Copy prompt content';
  return (
    <li
      class="library-list-row"
      style={{ top: `${top}px`, height: `${collection ? ROW_WITH_SUBLABEL_HEIGHT : ROW_HEIGHT}px` }}
    >
      {/* A div with the button role: a real button may not hold the copy control, a tab stop of its own. */}
      <div
        role="button"
        tabIndex={0}
        class={`library-item${active ? ' active' : ''}`}
        onClick={() => void m.selectPrompt(prompt.id)}
        onKeyDown={(event) => {
          if (event.target !== event.currentTarget || (event.key !== 'Enter' && event.key !== ' ')) return;
          event.preventDefault();
          void m.selectPrompt(prompt.id);
        }}
        onContextMenu={(event) => {
          if (inTrash) return;
          event.preventDefault();
          m.openPromptMenu(prompt.id, event.clientX, event.clientY);
        }}
      >
        <SparkleIcon class="library-item-icon" />
        <span class="library-item-text">
          <span class="library-item-title">{displayTitle(prompt)}</span>
          {collection && <span class="library-item-sublabel">{collection.name}</span>}
        </span>
        <span
          role="button"
          tabIndex={0}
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

/** Rows drawn beyond the viewport on each side, so fast scrolling shows no gaps. */
const OVERSCAN_ROWS = 8;

function PromptRows() {
  const { m, s } = useLibrary();
  const section = useRef<HTMLDivElement>(null);
  const [viewport, setViewport] = useState({ top: 0, height: 800 });

  const collections = useMemo(() => new Map(s.allCollections.map((c) => [c.id, c])), [s.allCollections]);
  const sorted = useMemo(() => sortPrompts(s.listedPrompts, s.sortKey), [s.listedPrompts, s.sortKey]);
  const offsets = useMemo(
    () => rowOffsets(sorted.map((p) => p.collection_id !== null && collections.has(p.collection_id))),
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

  const [start, end] = visibleRange(offsets, viewport.top - 8, viewport.height, OVERSCAN_ROWS);
  const rows = [];
  for (let i = start; i < end; i++) {
    const prompt = sorted[i]!;
    rows.push(
      <Row
        key={prompt.id}
        prompt={prompt}
        collection={prompt.collection_id === null ? undefined : collections.get(prompt.collection_id)}
        active={prompt.id === s.selectedId}
        copied={s.copiedKey === prompt.id}
        inTrash={s.showTrash}
        top={offsets[i]!}
        m={m}
      />,
    );
  }

  return (
    <div class="library-prompts-section" ref={section} {...drag}>
      {s.loading ? (
        <div class="library-loading">Loading…</div>
      ) : (
        <ul class="library-list" style={{ height: `${offsets[offsets.length - 1]! + 8}px` }}>
          {rows}
        </ul>
      )}
    </div>
  );
}

export function PromptList() {
  const { m, s } = useLibrary();
  return (
    <section class={`library-list-pane${s.sidebarCollapsed ? ' sidebar-collapsed' : ''}`} {...drag}>
      <div class="library-list-header" {...drag}>
        <div class="library-list-toolbar" {...drag}>
          {!s.showTrash && (
            <>
              <button
                type="button"
                class="library-toolbar-add"
                title="New Prompt"
                aria-label="New Prompt"
                onClick={() => m.startNewPrompt()}
              >
                <PlusIcon />
                New Prompt
              </button>
              <SortFilter />
            </>
          )}
        </div>
      </div>
      <PromptRows />
      {s.sidebarCollapsed && (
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
