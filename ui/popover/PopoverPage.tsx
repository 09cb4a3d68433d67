// The menu-bar popover: pick a collection, glance at prompts, copy one, or
// jump to the library window. It hides itself when it loses the focus.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useFollowedTheme } from '../shared/theme-follow';
import { useEscape } from '../shared/use-escape';
import { currentWindow, invoke, listen, writeClipboardText } from '../shared/bridge';
import { displayTitle } from '../shared/display-title';
import { FailureNotice, describeFailure } from '../shared/failure';
import { onPromptsChanged } from '../shared/prompts-changed';
import { store, type Collection, type Prompt } from '../shared/store';
import { ALL_PROMPTS, CopiedTick, headerTitle, previewText } from './logic';
import './popover.css';

const logFailure = (what: string) => (error: unknown) => console.error(`${what} failed:`, error);

const SPARKLE_GRADIENT = 'tray-sparkle-gradient';

function Stroke({ size, class: className, children }: { size: number; class?: string; children: preact.ComponentChildren }) {
  return (
    <svg class={className} width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor"
      stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">
      {children}
    </svg>
  );
}

const ChevronDown = ({ class: c }: { class: string }) => (
  <Stroke size={12} class={c}><polyline points="6,9 12,15 18,9" /></Stroke>
);
const ChevronUp = ({ class: c }: { class: string }) => (
  <Stroke size={12} class={c}><polyline points="18,15 12,9 6,15" /></Stroke>
);

function SparkleDefs() {
  return (
    <svg width="0" height="0" style={{ position: 'absolute' }} aria-hidden="true">
      <defs>
        <linearGradient id={SPARKLE_GRADIENT} x1="0" y1="0" x2="1" y2="1">
          <stop offset="20.19%" stop-color="#5ACFF9" />
          <stop offset="79.81%" stop-color="#896CFD" />
        </linearGradient>
      </defs>
    </svg>
  );
}

const Sparkle = () => (
  <svg class="tray-result-icon-left" width="12" height="12" viewBox="0 0 60 60" aria-hidden="true">
    <path fill={`url(#${SPARKLE_GRADIENT})`}
      d="M30 0Q33 27 60 30Q33 33 30 60Q27 33 0 30Q27 27 30 0Z" />
  </svg>
);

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
      {copied ? (
        <Stroke size={14}><polyline points="20,6 9,17 4,12" /></Stroke>
      ) : (
        <Stroke size={14}>
          <rect x="9" y="9" width="13" height="13" rx="2" ry="2" />
          <path d="M5 15H4a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v1" />
        </Stroke>
      )}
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
          <ChevronDown class="tray-header-chevron" />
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
          onClick={() => void invoke('open_new_prompt')}>
          <Stroke size={16}>
            <line x1="12" y1="5" x2="12" y2="19" />
            <line x1="5" y1="12" x2="19" y2="12" />
          </Stroke>
        </button>
        <button type="button" class="tray-header-btn" title="Open Library" aria-label="Open Library"
          onClick={() => void invoke('open_main_window')}>
          <Stroke size={16}>
            <line x1="5" y1="12" x2="19" y2="12" />
            <polyline points="12,5 19,12 12,19" />
          </Stroke>
        </button>
      </div>
    </div>
  );
}

function Row({ prompt, expanded, copied, toggle, copy }: {
  prompt: Prompt;
  expanded: boolean;
  copied: boolean;
  toggle: () => void;
  copy: () => void;
}) {
  // A blank body has nothing to preview: no empty box under the row.
  const preview = expanded ? previewText(prompt.body) : '';
  return (
    <li class="tray-list-row">
      <button type="button" class={`tray-result-item${expanded ? ' expanded' : ''}`} onClick={toggle}>
        <Sparkle />
        <span class="tray-result-title">{displayTitle(prompt)}</span>
        <CopyControl copied={copied} onCopy={copy} />
        {expanded ? <ChevronUp class="tray-result-chevron" /> : <ChevronDown class="tray-result-chevron" />}
      </button>
      {preview !== '' && (
        <div class="tray-result-preview">
          <pre>{preview}</pre>
        </div>
      )}
    </li>
  );
}

export function PopoverPage() {
  const [prompts, setPrompts] = useState<Prompt[]>([]);
  const [collections, setCollections] = useState<Collection[]>([]);
  const [chosen, setChosen] = useState<number | null>(null);
  const [expanded, setExpanded] = useState<number | null>(null);
  const theme = useFollowedTheme();
  const [copied, setCopied] = useState<number | null>(null);
  const [loading, setLoading] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  // The focus handler is registered once; it must load the collection chosen by then.
  const chosenNow = useRef(chosen);
  chosenNow.current = chosen;

  const tick = useMemo(
    () =>
      new CopiedTick(
        { setTimeout: (run, ms) => window.setTimeout(run, ms), clearTimeout: (h) => window.clearTimeout(h as number) },
        setCopied,
      ),
    [],
  );

  const load = async () => {
    setLoading(true);
    try {
      const [listed, all] = await Promise.all([
        store.listPrompts({ collectionId: chosenNow.current }),
        store.listCollections(),
      ]);
      setPrompts(listed);
      setCollections(all);
    } catch (error) {
      setFailure(describeFailure('Loading the prompts', error));
    } finally {
      setLoading(false);
    }
  };

  useEffect(() => void load(), [chosen]);

  useEffect(() => {
    const unlisten = listen<boolean>('focus-changed', (focused) => {
      if (focused) {
        void load();
        return;
      }
      void currentWindow
        .hide()
        .catch(logFailure('Hiding the popover'))
        .then(() => invoke('notify_popover_hidden'))
        .catch(() => {});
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
      await writeClipboardText(prompt.body);
      tick.copied(prompt.id);
    } catch (error) {
      setFailure(describeFailure('Copying the prompt', error));
    }
  };

  let results;
  if (loading) results = <div class="tray-loading">Loading…</div>;
  else if (prompts.length === 0) results = <div class="tray-empty">No prompts</div>;
  else
    results = (
      <ul class="tray-list">
        {prompts.map((prompt) => (
          <Row key={prompt.id} prompt={prompt} expanded={expanded === prompt.id} copied={copied === prompt.id}
            toggle={() => setExpanded(expanded === prompt.id ? null : prompt.id)}
            copy={() => void copy(prompt.id)} />
        ))}
      </ul>
    );

  return (
    <div class="tray" data-theme={theme}>
      <SparkleDefs />
      <Header collections={collections} chosen={chosen} choose={setChosen} />
      <div class="tray-results">{results}</div>
      <FailureNotice message={failure} onDismiss={() => setFailure(null)} />
    </div>
  );
}
