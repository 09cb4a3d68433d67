// The quick-search panel: type to find a prompt, then paste it into the
// application that was in front, copy it, or start a new one.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { currentWindow, invoke, listen, writeClipboardText } from '../shared/bridge';
import { displayTitle } from '../shared/display-title';
import { dragRegion } from '../shared/drag-region';
import { FailureNotice, describeFailure } from '../shared/failure';
import { hasPrimaryModifier, primaryModifierLabel } from '../shared/platform-keys';
import { onPromptsChanged } from '../shared/prompts-changed';
import { store, type Prompt } from '../shared/store';
import { useFollowedTheme } from '../shared/theme-follow';
import { spotlightStyles } from './styles';

/** Rows shown at most; the number keys reach each one. */
export const MAX_ROWS = 8;
// The window manager hands over the focus just after the show or focus event.
const FOCUS_DELAY_MS = 50;

const logFailure = (what: string) => (error: unknown) => console.error(`${what}:`, error);
const hide = () => invoke<null>('hide_spotlight');

function Kbd({ children }: { children: string }) {
  return <kbd class="spotlight-kbd">{children}</kbd>;
}

function SearchIcon() {
  return (
    <svg class="spotlight-search-icon" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2"
      stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">
      <circle cx="11" cy="11" r="8" />
      <line x1="21" y1="21" x2="16.65" y2="16.65" />
    </svg>
  );
}

function SparkleIcon({ gradientId }: { gradientId: string }) {
  return (
    <svg class="spotlight-result-icon" viewBox="0 0 60 60" aria-hidden="true">
      <defs>
        <linearGradient id={gradientId} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0.2019" stop-color="#5ACFF9" />
          <stop offset="0.7981" stop-color="#896CFD" />
        </linearGradient>
      </defs>
      <path fill={`url(#${gradientId})`}
        d="M30 0C30 16.57 43.43 30 60 30C43.43 30 30 43.43 30 60C30 43.43 16.57 30 0 30C16.57 30 30 16.57 30 0Z" />
    </svg>
  );
}

export function SpotlightPage() {
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<Prompt[]>([]);
  const [selection, setSelection] = useState(0);
  const [failure, setFailure] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  // Each load takes a ticket; only the newest one's answer is shown.
  const latestLoad = useRef(0);
  // Where the pointer last was. Rows appearing under a resting pointer report
  // moves without movement; only a change of position moves the selection, so
  // the row shown selected is always the one Return pastes.
  const pointer = useRef<{ x: number; y: number } | null>(null);
  // Set when the panel is shown: the first move it reports only tells where the pointer rests.
  const pointerResting = useRef(false);
  const pointerMoved = (event: MouseEvent): boolean => {
    const last = pointer.current;
    pointer.current = { x: event.screenX, y: event.screenY };
    if (last !== null) return last.x !== event.screenX || last.y !== event.screenY;
    const resting = pointerResting.current;
    pointerResting.current = false;
    return !resting;
  };

  const focusSearch = () => input.current?.focus();
  const queryNow = useRef('');
  queryNow.current = query;

  const reloadList = async (text: string) => {
    const ticket = ++latestLoad.current;
    const search = text.trim();
    try {
      const prompts = await store.listPrompts({ search: search === '' ? null : search });
      if (ticket !== latestLoad.current) return;
      setResults(prompts);
      setSelection(0);
    } catch (error) {
      setFailure(describeFailure('Loading the prompts', error));
    }
  };

  // Before paint: the first key typed into a fresh panel must reach the field.
  useLayoutEffect(() => {
    focusSearch();
    void reloadList('');
    const unlisten = [
      listen('spotlight-shown', () => {
        pointer.current = null;
        pointerResting.current = true;
        setQuery('');
        setSelection(0);
        void reloadList('');
        setTimeout(focusSearch, FOCUS_DELAY_MS);
      }),
      listen<boolean>('focus-changed', (focused) => {
        if (focused) {
          setTimeout(focusSearch, FOCUS_DELAY_MS);
        } else {
          hide().catch(logFailure('Hiding the panel failed'));
        }
      }),
    ];
    // A prompt saved in the library while the panel is open shows its new text.
    const stopFollowing = onPromptsChanged(() => void reloadList(queryNow.current));
    return () => {
      stopFollowing();
      unlisten.forEach((pending) => void pending.then((stop) => stop()));
    };
  }, []);

  useEffect(() => {
    const row = list.current?.children[selection];
    if (row instanceof HTMLElement) row.scrollIntoView({ block: 'nearest' });
  }, [selection, results]);

  const shown = results.slice(0, MAX_ROWS);

  const paste = (prompt: Prompt) => {
    invoke<null>('paste_to_active_app', { text: prompt.body }).catch(logFailure('Pasting failed'));
  };
  const copy = async (prompt: Prompt) => {
    await writeClipboardText(prompt.body);
    await hide();
  };
  const newPrompt = async () => {
    await invoke<null>('open_new_prompt');
    await hide();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const primary = hasPrimaryModifier(event);
    const selected = shown[selection];
    if (event.key === 'Escape') {
      event.preventDefault();
      hide().catch(logFailure('Hiding the panel failed'));
    } else if (event.key === 'ArrowDown') {
      event.preventDefault();
      setSelection((index) => Math.max(0, Math.min(index + 1, shown.length - 1)));
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      setSelection((index) => Math.max(index - 1, 0));
    } else if (primary && event.key === 'Enter' && selected) {
      event.preventDefault();
      copy(selected).catch(logFailure('Copying failed'));
    } else if (event.key === 'Enter' && selected) {
      event.preventDefault();
      paste(selected);
    } else if (primary && /^[1-9]$/.test(event.key)) {
      event.preventDefault();
      const row = shown[Number(event.key) - 1];
      if (row) paste(row);
    } else if (primary && event.key === 'n') {
      event.preventDefault();
      newPrompt().catch(logFailure('Starting a new prompt failed'));
    }
  };

  const onInput = (event: Event) => {
    const text = (event.currentTarget as HTMLInputElement).value;
    setQuery(text);
    void reloadList(text);
  };

  const drag = dragRegion(currentWindow);
  const theme = useFollowedTheme();
  const modifier = primaryModifierLabel();

  return (
    <div class="spotlight" data-theme={theme} onKeyDown={onKeyDown} onMouseMove={(event) => void pointerMoved(event)} {...drag}>
      <style>{spotlightStyles}</style>
      <div class="spotlight-search-bar" {...drag}>
        <SearchIcon />
        <input ref={input} class="spotlight-search-input" type="text" placeholder="Search prompts…" value={query}
          onInput={onInput} autofocus spellcheck={false} autocomplete="off" />
      </div>
      {results.length > 0 ? (
        <>
          <div class="spotlight-section-header" {...drag}>
            <span class="spotlight-section-label">Prompts</span>
            <button type="button" class="spotlight-refresh-btn" onClick={() => void reloadList(query)}>
              Refresh
            </button>
          </div>
          <ul class="spotlight-results" ref={list}>
            {shown.map((prompt, index) => (
              <li key={prompt.id}>
                <button type="button" class={`spotlight-result-item${index === selection ? ' active' : ''}`}
                  onClick={() => paste(prompt)}
                  onMouseMove={(event) => {
                    event.stopPropagation();
                    if (pointerMoved(event) && index !== selection) setSelection(index);
                  }}>
                  <SparkleIcon gradientId={`spotlight-sparkle-${index}`} />
                  <span class="spotlight-result-title">{displayTitle(prompt)}</span>
                  <span class="spotlight-result-shortcut">
                    <Kbd>{modifier}</Kbd>
                    <Kbd>{String(index + 1)}</Kbd>
                  </span>
                </button>
              </li>
            ))}
          </ul>
        </>
      ) : query.trim() !== '' ? (
        <div class="spotlight-empty" {...drag}>No prompts found</div>
      ) : (
        <div class="spotlight-spacer" {...drag} />
      )}
      <div class="spotlight-footer" {...drag}>
        <span class="spotlight-action">
          <span class="spotlight-action-label">Paste to App</span>
          <Kbd>↵</Kbd>
        </span>
        <span class="spotlight-action">
          <span class="spotlight-action-label">Copy</span>
          <Kbd>{modifier}</Kbd>
          <Kbd>↵</Kbd>
        </span>
        <span class="spotlight-action">
          <span class="spotlight-action-label">New Prompt</span>
          <Kbd>{modifier}</Kbd>
          <Kbd>N</Kbd>
        </span>
      </div>
      <FailureNotice message={failure} onDismiss={() => setFailure(null)} />
    </div>
  );
}
