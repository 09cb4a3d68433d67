// The quick-search panel: type to find a prompt, then paste it into the
// application that was in front, copy it, or start a new one.
import { useEffect, useLayoutEffect, useRef } from 'preact/hooks';
import { currentWindow, listen, routes, writeClipboardText } from '../shared/bridge';
import { fillPlaceholders } from '../shared/placeholders';
import { displayTitle } from '../shared/display-title';
import { dragRegion } from '../shared/drag-region';
import { FailureNotice, describeFailure, logFailure } from '../shared/failure';
import { SearchIcon, SparkleDefs, SparkleIcon } from '../shared/icons';
import { hasPrimaryModifier, primaryModifierLabel } from '../shared/platform-keys';
import { onPromptsChanged } from '../shared/prompts-changed';
import { store, type Found, type Prompt } from '../shared/store';
import { Marked } from '../shared/marked';
import { useLocalStore } from '../shared/state';
import { useFollowedTheme } from '../shared/theme-follow';
import '../shared/tokens.css';
import { spotlightStyles } from './styles';

/** Rows shown at most; the number keys reach each one. */
export const MAX_ROWS = 8;
// The window manager hands over the focus just after the show or focus event.
const FOCUS_DELAY_MS = 50;

const hide = routes.app.hideSpotlight;
const SPARKLE_GRADIENT = 'spotlight-sparkle-gradient';

function Kbd({ children }: { children: string }) {
  return <kbd class="spotlight-kbd">{children}</kbd>;
}

type Action = 'paste' | 'copy';

/** A chosen prompt whose fill-ins the user types before it is pasted or copied. */
interface FillForm {
  prompt: Prompt;
  fields: { name: string; default: string }[];
  values: Record<string, string>;
  /** What Return does: the action the prompt was chosen for. */
  action: Action;
  /** The search it was chosen for. */
  search: string;
}

interface PanelState {
  query: string;
  results: Found<Prompt>[];
  /** Index of the selected row among those shown. */
  selection: number;
  failure: string | null;
  form: FillForm | null;
}

const initialState = (): PanelState => ({ query: '', results: [], selection: 0, failure: null, form: null });

export function SpotlightPage() {
  const [{ query, results, selection, failure, form }, panel] = useLocalStore(initialState);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const formFields = useRef<HTMLDivElement>(null);
  // Each choice takes a ticket: a fill that answers after another choice, or
  // after the panel was shown afresh, is dropped.
  const latestChoice = useRef(0);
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

  const fieldInputs = () => Array.from(formFields.current?.querySelectorAll<HTMLInputElement>('input') ?? []);
  // With the form open the focus belongs in it, the first field unless it is there already.
  const focusSearch = () => {
    if (!panel.get().form) {
      input.current?.focus();
      return;
    }
    if (!formFields.current?.contains(document.activeElement)) fieldInputs()[0]?.focus();
  };

  const reloadList = async (text: string) => {
    const ticket = ++latestLoad.current;
    const search = text.trim();
    try {
      // Only the rows shown travel: the store answers its first MAX_ROWS, the
      // best matches first (with no search, the most used).
      const prompts = await store.listPrompts({ search: search === '' ? null : search, limit: MAX_ROWS, order: 'relevance' });
      if (ticket !== latestLoad.current) return;
      panel.set({ results: prompts, selection: 0 });
    } catch (error) {
      panel.set({ failure: describeFailure('Loading the prompts', error) });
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
        ++latestChoice.current;
        panel.set({ query: '', selection: 0, form: null });
        void reloadList('');
        setTimeout(focusSearch, FOCUS_DELAY_MS);
      }),
      // The app hides the panel when it loses the focus, in order with the
      // shortcut's presses; a hide from here could land after the next showing.
      listen<boolean>('focus-changed', (focused) => {
        if (focused) setTimeout(focusSearch, FOCUS_DELAY_MS);
      }),
    ];
    // A prompt saved in the library while the panel is open shows its new text.
    const stopFollowing = onPromptsChanged(() => void reloadList(panel.get().query));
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

  // The use teaches the ranking; a failure to note it takes nothing from the paste.
  const recordUse = (prompt: Prompt, action: Action, search: string) =>
    store.recordUse(prompt.id, action, search === '' ? null : search).catch(logFailure('Recording the use'));

  // Filled now (the clipboard, the time, the values typed), then pasted or copied.
  const finish = async (action: Action, prompt: Prompt, values: Record<string, string>, search: string) => {
    const filled = await fillPlaceholders(prompt.body, values);
    if (action === 'paste') {
      await routes.app.pasteToActiveApp(filled.text, filled.cursor_from_end);
      void recordUse(prompt, action, search);
      return;
    }
    await writeClipboardText(filled.text);
    void recordUse(prompt, action, search);
    await hide();
  };
  const failed = (action: Action) => (error: unknown) =>
    panel.set({ failure: describeFailure(action === 'paste' ? 'Pasting the prompt' : 'Copying the prompt', error) });

  // A prompt without fill-ins goes at once; one with fill-ins opens the form.
  const choose = async (prompt: Prompt, action: Action) => {
    const ticket = ++latestChoice.current;
    const search = panel.get().query.trim();
    try {
      const { fields } = await fillPlaceholders(prompt.body);
      if (ticket !== latestChoice.current) return;
      if (fields.length === 0) {
        await finish(action, prompt, {}, search);
        return;
      }
      const values = Object.fromEntries(fields.map((field) => [field.name, field.default]));
      panel.set({ form: { prompt, fields, values, action, search } });
    } catch (error) {
      failed(action)(error);
    }
  };
  const paste = (prompt: Prompt) => void choose(prompt, 'paste');
  const copy = (prompt: Prompt) => choose(prompt, 'copy');

  const submitForm = (action: Action) => {
    const open = panel.get().form;
    if (!open) return;
    ++latestChoice.current;
    // Closed first: a second Return while the fill answers must not paste twice.
    panel.set({ form: null });
    finish(action, open.prompt, open.values, open.search).catch(failed(action));
  };
  const closeForm = () => {
    ++latestChoice.current;
    panel.set({ form: null });
  };
  const setValue = (name: string, value: string) => {
    const open = panel.get().form;
    if (open) panel.set({ form: { ...open, values: { ...open.values, [name]: value } } });
  };

  // The form opens with its first field focused, and the list comes back with the search field's.
  const formOpen = form !== null;
  useLayoutEffect(() => {
    if (formOpen) fieldInputs()[0]?.focus();
    else input.current?.focus();
  }, [formOpen]);

  const onFormKeyDown = (event: KeyboardEvent) => {
    if (event.isComposing) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      closeForm();
    } else if (event.key === 'Enter') {
      event.preventDefault();
      submitForm(hasPrimaryModifier(event) ? 'copy' : panel.get().form!.action);
    } else if (event.key === 'Tab') {
      // Round the fields only: the rest of the panel is for the pointer.
      event.preventDefault();
      const fields = fieldInputs();
      const at = fields.indexOf(document.activeElement as HTMLInputElement);
      const next = (at + (event.shiftKey ? -1 : 1) + fields.length) % fields.length;
      fields[next]?.focus();
      fields[next]?.select();
    }
  };
  const newPrompt = async () => {
    await routes.app.openNewPrompt();
    await hide();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (panel.get().form) {
      onFormKeyDown(event);
      return;
    }
    const primary = hasPrimaryModifier(event);
    const selected = shown[selection];
    if (event.key === 'Escape') {
      event.preventDefault();
      hide().catch(logFailure('Hiding the panel'));
    } else if (event.key === 'ArrowDown') {
      event.preventDefault();
      panel.set({ selection: Math.max(0, Math.min(panel.get().selection + 1, shown.length - 1)) });
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      panel.set({ selection: Math.max(panel.get().selection - 1, 0) });
    } else if (primary && event.key === 'Enter' && selected) {
      event.preventDefault();
      copy(selected).catch(logFailure('Copying'));
    } else if (event.key === 'Enter' && selected) {
      event.preventDefault();
      paste(selected);
    } else if (primary && /^[1-9]$/.test(event.key)) {
      event.preventDefault();
      const row = shown[Number(event.key) - 1];
      if (row) paste(row);
    } else if (primary && event.key === 'n') {
      event.preventDefault();
      newPrompt().catch(logFailure('Starting a new prompt'));
    }
  };

  const onInput = (event: Event) => {
    const text = (event.currentTarget as HTMLInputElement).value;
    panel.set({ query: text });
    void reloadList(text);
  };

  const drag = dragRegion(currentWindow);
  const theme = useFollowedTheme();
  const modifier = primaryModifierLabel();

  return (
    <div class="spotlight" data-theme={theme} onKeyDown={onKeyDown} onMouseMove={(event) => void pointerMoved(event)} {...drag}>
      <style>{spotlightStyles}</style>
      <SparkleDefs id={SPARKLE_GRADIENT} />
      <div class="spotlight-search-bar" {...drag}>
        <SearchIcon class="spotlight-search-icon" size={20} />
        <input ref={input} class="spotlight-search-input" type="text" placeholder="Search prompts…" value={query}
          onInput={onInput} autofocus spellcheck={false} autocomplete="off"
          readOnly={form !== null} tabIndex={form !== null ? -1 : 0} />
      </div>
      {form !== null ? (
        <div class="spotlight-form">
          <div class="spotlight-form-header" {...drag}>
            <SparkleIcon class="spotlight-result-icon" size={14} gradient={SPARKLE_GRADIENT} />
            <span class="spotlight-form-title">{displayTitle(form.prompt)}</span>
          </div>
          <div class="spotlight-form-fields" ref={formFields}>
            {form.fields.map((field) => (
              <label key={field.name} class="spotlight-form-field">
                <span class="spotlight-form-label" title={field.name}>{field.name}</span>
                <input class="spotlight-form-input" type="text" value={form.values[field.name] ?? ''}
                  spellcheck={false} autocomplete="off"
                  onInput={(event) => setValue(field.name, (event.currentTarget as HTMLInputElement).value)} />
              </label>
            ))}
          </div>
        </div>
      ) : results.length > 0 ? (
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
                    if (pointerMoved(event) && index !== selection) panel.set({ selection: index });
                  }}>
                  <SparkleIcon class="spotlight-result-icon" size={14} gradient={SPARKLE_GRADIENT} />
                  <span class="spotlight-result-text">
                    <span class="spotlight-result-title">
                      <Marked text={displayTitle(prompt)}
                        marks={displayTitle(prompt) === prompt.title ? prompt.match?.title : undefined} />
                    </span>
                    {prompt.match && prompt.match.snippet !== '' && (
                      <span class="spotlight-result-snippet">
                        <Marked text={prompt.match.snippet} marks={prompt.match.snippet_marks} />
                      </span>
                    )}
                  </span>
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
      {form !== null ? (
        <div class="spotlight-footer" {...drag}>
          <span class="spotlight-action">
            <span class="spotlight-action-label">Back</span>
            <Kbd>Esc</Kbd>
          </span>
          <span class="spotlight-action">
            <span class="spotlight-action-label">Next Field</span>
            <Kbd>Tab</Kbd>
          </span>
          <span class="spotlight-action">
            <span class="spotlight-action-label">{form.action === 'paste' ? 'Paste to App' : 'Copy'}</span>
            <Kbd>↵</Kbd>
          </span>
        </div>
      ) : (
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
      )}
      <FailureNotice message={failure} onDismiss={() => panel.set({ failure: null })} />
    </div>
  );
}
