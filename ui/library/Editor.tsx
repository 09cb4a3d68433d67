// The detail pane's two forms: the new-prompt form and the detail view of the
// selected prompt, with the tag row they share.
import { useLayoutEffect, useRef } from 'preact/hooks';
import { SizeNotes } from '../shared/limits';
import type { Tag } from '../shared/store';
import { useStore } from '../shared/state';
import { drag, useLibrary } from './context';
import { CheckIcon, CopyIcon, TrashIcon } from '../shared/icons';
import { DETAIL_MARK } from './model';
import { BodyField } from './BodyField';
import { HistoryPanel } from './History';

type TagField = 'form' | 'detail';

/**
 * A press outside a tag field's wrapper takes the focus from that field before
 * anything else sees the press, so the typed tag is committed first (also on
 * drag regions, which keep the focus, and on "Create").
 */
export function useTagFieldBlurOnPress() {
  useLayoutEffect(() => {
    const onPress = (event: PointerEvent) => {
      const active = document.activeElement;
      if (!(active instanceof HTMLElement) || !active.classList.contains('library-tag-input')) return;
      const wrap = active.closest('.library-tag-input-wrap');
      if (wrap && event.target instanceof Node && wrap.contains(event.target)) return;
      active.blur();
    };
    window.addEventListener('pointerdown', onPress, true);
    return () => window.removeEventListener('pointerdown', onPress, true);
  }, []);
}

interface Chip {
  key: string | number;
  name: string;
  remove: () => void;
}

function TagRow({ field, chips }: { field: TagField; chips: Chip[] }) {
  const { editor } = useLibrary();
  const editorState = useStore(editor.store);
  const text = field === 'form' ? editorState.formTagText : editorState.detailTagText;
  const suggestions: Tag[] = field === 'form' ? editorState.formSuggestions : editorState.detailSuggestions;
  const open = field === 'form' ? editorState.formSuggestionsOpen : editorState.detailSuggestionsOpen;
  return (
    <div class="library-tags-wrap" {...(field === 'detail' ? drag : {})}>
      <div class="library-tag-input-wrap">
        <input
          class="library-tag-input"
          placeholder="Add tag…"
          value={text}
          onInput={(event) => editor.setTagText(field, event.currentTarget.value)}
          onFocus={() => editor.focusTagField(field)}
          onBlur={() => editor.blurTagField(field)}
          onKeyDown={(event) => {
            if (event.key === 'Escape') {
              editor.closeSuggestions(field);
              return;
            }
            if (event.key !== 'Enter') return;
            event.preventDefault();
            editor.addTag(field, event.currentTarget.value);
          }}
        />
        {open && suggestions.length > 0 && (
          <div class="library-tag-suggestions">
            {suggestions.map((tag) => (
              <button
                type="button"
                key={tag.id}
                class="library-tag-suggestion"
                onMouseDown={(event) => {
                  event.preventDefault();
                  editor.addTag(field, tag.name);
                }}
              >
                {tag.name}
              </button>
            ))}
          </div>
        )}
      </div>
      <div class="library-tags">
        {chips.map((chip) => (
          <span class="library-tag" key={chip.key}>
            {chip.name}
            <button type="button" class="library-tag-remove" aria-label={`Remove ${chip.name}`} onClick={chip.remove}>
              ×
            </button>
          </span>
        ))}
      </div>
    </div>
  );
}

export function NewPromptForm() {
  const { editor, sidebar } = useLibrary();
  const editorState = useStore(editor.store);
  const sidebarState = useStore(sidebar.store);
  const title = useRef<HTMLInputElement>(null);
  // Each New Prompt starts typing in the title.
  useLayoutEffect(() => title.current?.focus(), [editorState.formSerial]);
  useLayoutEffect(() => {
    if (editorState.formError !== null) title.current?.focus();
  }, [editorState.formError]);
  return (
    <>
      <div class="library-main-header" {...drag}>
        <h1 class="library-main-heading">New prompt</h1>
        <div class="library-detail-actions">
          <button type="button" class="library-btn primary" onClick={() => void editor.createFromForm()}>
            Create
          </button>
          <button type="button" class="library-btn" onClick={editor.cancelNewPrompt}>
            Cancel
          </button>
        </div>
      </div>
      <div class="library-editor" {...drag}>
        <input
          ref={title}
          class="library-edit-title"
          placeholder="Title"
          aria-label="Title"
          aria-invalid={editorState.formError !== null}
          aria-describedby={editorState.formError !== null ? 'library-form-error' : undefined}
          value={editorState.formTitle}
          onInput={(event) => editor.setFormTitle(event.currentTarget.value)}
        />
        {editorState.formError !== null && (
          <div id="library-form-error" class="library-form-error" role="alert">
            {editorState.formError}
          </div>
        )}
        <label class="library-edit-collection-wrap">
          <span class="library-edit-collection-label">Collection</span>
          <select
            class="library-edit-collection-select"
            value={editorState.formCollectionId === null ? '' : String(editorState.formCollectionId)}
            onChange={(event) => {
              const value = event.currentTarget.value;
              editor.setFormCollection(value === '' ? null : Number(value));
            }}
          >
            <option value="">None</option>
            {sidebarState.allCollections.map((collection) => (
              <option key={collection.id} value={String(collection.id)}>
                {collection.name}
              </option>
            ))}
          </select>
        </label>
        <TagRow
          field="form"
          chips={editorState.pendingTags.map((name, index) => ({ key: `${index}:${name}`, name, remove: () => editor.removePendingTag(index) }))}
        />
        <SizeNotes title={editorState.formTitle} body={editorState.formBody} />
        <BodyField
          class="library-edit-body"
          placeholder="Type the prompt content..."
          rows={20}
          value={editorState.formBody}
          onInput={(event) => editor.setFormBody(event.currentTarget.value)}
        />
      </div>
    </>
  );
}

/** What the detail view says of a prompt deleted elsewhere while it was open. */
export const GONE_NOTICE = 'This prompt no longer exists. What you typed is kept here.';

/** What the detail view says while its typing is not stored. */
export const unsavedText = (reason: string) => `Not saved yet: ${reason}. Trying again on its own.`;

export function DetailView() {
  const { editor, trash, history } = useLibrary();
  const editorState = useStore(editor.store);
  const historyState = useStore(history.store);
  const historyButton = useRef<HTMLButtonElement>(null);
  const copied = editorState.copiedKey === DETAIL_MARK;
  const historyOpen = historyState.promptId !== null && historyState.promptId === editorState.selectedId;
  const closeHistory = () => {
    history.close();
    historyButton.current?.focus();
  };
  return (
    <>
      <div class="library-main-header" {...drag}>
        <input
          class="library-detail-title-editable"
          placeholder="Untitled"
          aria-label="Prompt title"
          value={editorState.detailTitle}
          onInput={(event) => editor.editDetail({ detailTitle: event.currentTarget.value })}
          onBlur={() => void editor.saveDetail()}
          onKeyDown={(event) => {
            if (event.key !== 'Enter') return;
            event.preventDefault();
            // Leaving the field is what saves.
            event.currentTarget.blur();
          }}
        />
        <div class="library-detail-actions">
          <button type="button" class={`library-btn library-btn-copy-large${copied ? ' copied' : ''}`} onClick={() => void editor.copyFromDetail()}>
            {copied ? <CheckIcon /> : <CopyIcon />}
            {copied ? 'Copied' : 'Copy'}
          </button>
          {editorState.selectedGone ? null : editorState.selectedTrashed ? (
            <>
              <button type="button" class="library-btn primary" onClick={() => void editor.restoreSelected()}>
                Restore
              </button>
              <button type="button" class="library-btn danger" onClick={() => void editor.deleteSelectedForever()}>
                <TrashIcon />
                Delete permanently
              </button>
            </>
          ) : (
            <button
              type="button"
              class="library-btn danger"
              onClick={() => editorState.selectedId !== null && void trash.trashWithUndo(editorState.selectedId, true)}
            >
              <TrashIcon />
              Delete
            </button>
          )}
        </div>
      </div>
      {editorState.selectedGone && (
        <div class="library-gone" role="alert">
          <span class="library-gone-message">{GONE_NOTICE}</span>
          <button type="button" class="library-btn primary" onClick={() => void editor.saveGoneAsNew()}>
            Save as New Prompt
          </button>
        </div>
      )}
      {editorState.unsavedReason !== null && (
        <div class="library-save-state" role="status">
          {unsavedText(editorState.unsavedReason)}
        </div>
      )}
      {/* History sits beside the tags, not among the header's buttons: the title keeps its room. */}
      <div class="library-detail-subbar">
        {historyOpen ? (
          <div class="library-detail-subbar-fill" />
        ) : (
          <TagRow
            field="detail"
            chips={editorState.selectedTags.map((tag) => ({ key: tag.id, name: tag.name, remove: () => void editor.removeTagFromSelected(tag.id) }))}
          />
        )}
        {editorState.selectedGone ? null : (
          <button
            ref={historyButton}
            type="button"
            class="library-btn library-history-toggle"
            aria-expanded={historyOpen}
            onClick={() => (historyOpen ? closeHistory() : void history.open())}
          >
            History
          </button>
        )}
      </div>
      {historyOpen ? (
        <HistoryPanel onClose={closeHistory} />
      ) : (
        <>
          <SizeNotes title={editorState.detailTitle} body={editorState.detailBody} />
          <BodyField
            class="library-detail-body-editable"
            placeholder="Prompt content…"
            aria-label="Prompt content"
            rows={16}
            value={editorState.detailBody}
            onInput={(event) => editor.editDetail({ detailBody: event.currentTarget.value })}
            onBlur={() => void editor.saveDetail()}
          />
        </>
      )}
    </>
  );
}
