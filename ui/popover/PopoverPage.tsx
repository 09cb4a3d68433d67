// The menu-bar popover: pick a collection, glance at prompts, copy one, or
// jump to the library window. The app hides it when it loses the focus.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { ArrowRightIcon, CheckIcon, ChevronDownIcon, ChevronUpIcon, CopyIcon, PlusIcon, SparkleDefs, SparkleIcon } from '../shared/icons';
import { useFollowedTheme } from '../shared/theme-follow';
import { useEscape } from '../shared/use-escape';
import { listen, routes } from '../shared/bridge';
import { copyFilled } from '../shared/placeholders';
import { displayTitle } from '../shared/display-title';
import { FailureNotice, describeFailure, logFailure } from '../shared/failure';
import { useLocalStore } from '../shared/state';
import { onPromptsChanged } from '../shared/prompts-changed';
import { store, type Collection, type PromptRow } from '../shared/store';
import { ALL_PROMPTS, CopiedTick, headerTitle, previewText } from './logic';
import '../shared/tokens.css';
import './popover.css';

const SPARKLE_GRADIENT = 'tray-sparkle-gradient';

function CopyControl({ copied, onCopy }: { copied: boolean; onCopy: () => void }) {
  const press = (event: Event) => {
    // Copying is not a press on the row: the preview stays as it is.
    event.stopPropagation();
    onCopy();
  };
  return (
    <span class="tray-result-copy" role="button" tabIndex={0} title="Copy" aria-label="Copy" onClick={press}
      onKeyDown={(event) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          press(event);
        }
      }}>
      {copied ? <CheckIcon size={14} /> : <CopyIcon size={14} />}
    </span>
  );
}

function Header({ collections, chosen, choose }: {
  collections: Collection[];
  chosen: number | null;
  choose: (id: number | null) => void;
}) {
  const [open, setOpen] = useState(false);
  const block = useRef<HTMLDivElement>(null);

  useEscape(open, () => setOpen(false));
  useLayoutEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!block.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  const entry = (id: number | null, name: string) => (
    <button type="button" key={id ?? 'all'} class={`tray-dropdown-item${id === chosen ? ' active' : ''}`}
      onClick={() => {
        setOpen(false);
        choose(id);
      }}>
      {name}
    </button>
  );

  return (
    <div class="tray-header">
      <div class="tray-header-left" ref={block}>
        <button type="button" class="tray-header-title" onClick={() => setOpen(!open)}>
          <span>{headerTitle(collections, chosen)}</span>
          <ChevronDownIcon size={12} class="tray-header-chevron" />
        </button>
        {open && (
          <div class="tray-header-dropdown">
            {entry(null, ALL_PROMPTS)}
            {collections.map((c) => entry(c.id, c.name))}
          </div>
        )}
      </div>
      <div class="tray-header-actions">
        <button type="button" class="tray-header-btn" title="New prompt" aria-label="New prompt"
          onClick={() => void routes.app.openNewPrompt().catch(logFailure('Opening a new prompt'))}>
          <PlusIcon size={16} />
        </button>
        <button type="button" class="tray-header-btn" title="Open Library" aria-label="Open Library"
          onClick={() => void routes.app.openMainWindow().catch(logFailure('Opening the library'))}>
          <ArrowRightIcon size={16} />
        </button>
      </div>
    </div>
  );
}

function Row({ prompt, expanded, body, copied, toggle, copy }: {
  prompt: PromptRow;
  expanded: boolean;
  /** The unfolded row's body, once read. */
  body: string | null;
  copied: boolean;
  toggle: () => void;
  copy: () => void;
}) {
  // A blank body has nothing to preview: no empty box under the row.
  const preview = expanded && body !== null ? previewText(body) : '';
  return (
    <li class="tray-list-row">
      <button type="button" class={`tray-result-item${expanded ? ' expanded' : ''}`} onClick={toggle}>
        <SparkleIcon size={12} class="tray-result-icon-left" gradient={SPARKLE_GRADIENT} />
        <span class="tray-result-title">{displayTitle(prompt)}</span>
        <CopyControl copied={copied} onCopy={copy} />
        {expanded ? (
          <ChevronUpIcon size={12} class="tray-result-chevron" />
        ) : (
          <ChevronDownIcon size={12} class="tray-result-chevron" />
        )}
      </button>
      {preview !== '' && (
        <div class="tray-result-preview">
          <pre>{preview}</pre>
        </div>
      )}
    </li>
  );
}

/** Rows listed at first, and added each time the list is scrolled near its end. */
export const ROWS_PER_PAGE = 50;
/** How close to the end of the list (in pixels) more rows are asked for. */
const MORE_ROWS_MARGIN = 300;

interface PopoverState {
  /** The first `limit` prompts of the chosen collection. */
  prompts: PromptRow[];
  limit: number;
  /** More prompts follow the ones listed. */
  more: boolean;
  /** The body of the unfolded row, read when it unfolds. */
  expandedBody: { id: number; body: string } | null;
  collections: Collection[];
  /** The collection shown; null for every prompt. */
  chosen: number | null;
  /** The row whose preview is unfolded. */
  expanded: number | null;
  /** The row showing the copied tick. */
  copied: number | null;
  loading: boolean;
  failure: string | null;
}

const initialState = (): PopoverState => ({
  prompts: [],
  limit: ROWS_PER_PAGE,
  more: false,
  expandedBody: null,
  collections: [],
  chosen: null,
  expanded: null,
  copied: null,
  loading: false,
  failure: null,
});

export function PopoverPage() {
  const [state, popover] = useLocalStore(initialState);
  const { prompts, expandedBody, collections, chosen, expanded, copied, loading, failure } = state;
  const theme = useFollowedTheme();

  const tick = useMemo(
    () =>
      new CopiedTick(
        { setTimeout: (run, ms) => window.setTimeout(run, ms), clearTimeout: (h) => window.clearTimeout(h as number) },
        (id) => popover.set({ copied: id }),
      ),
    [],
  );

  // Reads the chosen collection when it runs: the focus handler is registered once.
  const load = async () => {
    popover.set({ loading: true });
    try {
      const { chosen: collectionId, limit } = popover.get();
      // One row more than shown tells whether more follow.
      const [listed, all] = await Promise.all([
        store.listPromptRows({ collectionId, limit: limit + 1 }),
        store.listCollections(),
      ]);
      // A newer choice of collection loads its own list.
      if (popover.get().chosen !== collectionId) return;
      popover.set({ prompts: listed.slice(0, limit), more: listed.length > limit, collections: all });
      const open = popover.get().expanded;
      if (open !== null) await readBody(open);
    } catch (error) {
      popover.set({ failure: describeFailure('Loading the prompts', error) });
    } finally {
      popover.set({ loading: false });
    }
  };

  // Reads the unfolded row's body: the list carries no bodies.
  const readBody = async (id: number) => {
    try {
      const prompt = await store.getPrompt(id);
      if (popover.get().expanded === id) popover.set({ expandedBody: prompt ? { id, body: prompt.body } : null });
    } catch (error) {
      popover.set({ failure: describeFailure('Loading the prompt', error) });
    }
  };
  const toggle = (id: number) => {
    const unfold = popover.get().expanded !== id;
    popover.set({ expanded: unfold ? id : null, expandedBody: null });
    if (unfold) void readBody(id);
  };

  useEffect(() => {
    popover.set({ limit: ROWS_PER_PAGE });
    void load();
  }, [chosen]);

  const onScroll = (event: Event) => {
    const list = event.currentTarget as HTMLElement;
    const { more: hasMore, loading: busy, limit } = popover.get();
    if (!hasMore || busy || list.scrollTop + list.clientHeight < list.scrollHeight - MORE_ROWS_MARGIN) return;
    popover.set({ limit: limit + ROWS_PER_PAGE });
    void load();
  };

  useEffect(() => {
    // The app hides the popover when it loses the focus, in order with the
    // icon's clicks; a hide from here could land after the next showing.
    const unlisten = listen<boolean>('focus-changed', (focused) => {
      if (focused) void load();
    });
    // A prompt saved in the library while the popover is open shows its new text.
    const stopFollowing = onPromptsChanged(() => void load());
    return () => {
      stopFollowing();
      tick.dispose();
      void unlisten.then((stop) => stop());
    };
  }, []);

  const copy = async (id: number) => {
    try {
      const prompt = await store.getPrompt(id);
      // Purged meanwhile: nothing to copy, no tick.
      if (!prompt) return;
      await copyFilled(prompt.body);
      tick.copied(prompt.id);
      // A copy teaches the ranking; failing to note it takes nothing from the copy.
      void Promise.resolve()
        .then(() => store.recordUse(prompt.id, 'copy', null))
        .catch(logFailure('Recording the use'));
    } catch (error) {
      popover.set({ failure: describeFailure('Copying the prompt', error) });
    }
  };

  let results;
  // A reload keeps the rows in place; only a first load shows the wait.
  if (loading && prompts.length === 0) results = <div class="tray-loading">Loading…</div>;
  else if (prompts.length === 0) results = <div class="tray-empty">No prompts</div>;
  else
    results = (
      <ul class="tray-list">
        {prompts.map((prompt) => (
          <Row key={prompt.id} prompt={prompt} expanded={expanded === prompt.id} copied={copied === prompt.id}
            body={expandedBody?.id === prompt.id ? expandedBody.body : null}
            toggle={() => toggle(prompt.id)}
            copy={() => void copy(prompt.id)} />
        ))}
      </ul>
    );

  return (
    <div class="tray" data-theme={theme}>
      <SparkleDefs id={SPARKLE_GRADIENT} />
      <Header collections={collections} chosen={chosen} choose={(id) => popover.set({ chosen: id })} />
      <div class="tray-results" onScroll={onScroll}>{results}</div>
      <FailureNotice message={failure} onDismiss={() => popover.set({ failure: null })} />
    </div>
  );
}
