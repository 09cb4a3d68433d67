// The detail pane's two forms: the new-prompt form and the detail view of the
// selected prompt, with the tag row they share.
import { useLayoutEffect, useRef } from 'preact/hooks';
import { SizeNotes } from '../shared/limits';
import type { Tag } from '../shared/store';
import { drag, useLibrary } from './context';
import { CheckIcon, CopyIcon, TrashIcon } from './icons';
import { DETAIL_MARK } from './model';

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
  const { m, s } = useLibrary();
  const text = field === 'form' ? s.formTagText : s.detailTagText;
  const suggestions: Tag[] = field === 'form' ? s.formSuggestions : s.detailSuggestions;
  const open = field === 'form' ? s.formSuggestionsOpen : s.detailSuggestionsOpen;
  return (
    <div class="library-tags-wrap" {...(field === 'detail' ? drag : {})}>
      <div class="library-tag-input-wrap">
        <input
          class="library-tag-input"
          placeholder="Add tag…"
          value={text}
          onInput={(event) => m.setTagText(field, event.currentTarget.value)}
          onFocus={() => m.focusTagField(field)}
          onBlur={() => m.blurTagField(field)}
          onKeyDown={(event) => {
            if (event.key === 'Escape') {
              m.closeSuggestions(field);
              return;
            }
            if (event.key !== 'Enter') return;
            event.preventDefault();
            m.addTag(field, event.currentTarget.value);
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
                  m.addTag(field, tag.name);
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
  const { m, s } = useLibrary();
  const title = useRef<HTMLInputElement>(null);
  // Each New Prompt starts typing in the title.
  useLayoutEffect(() => title.current?.focus(), [s.formSerial]);
  useLayoutEffect(() => {
    if (s.formError !== null) title.current?.focus();
  }, [s.formError]);
  return (
    <>
      <div class="library-main-header" {...drag}>
        <h1 class="library-main-heading">New prompt</h1>
        <div class="library-detail-actions">
          <button type="button" class="library-btn primary" onClick={() => void m.createFromForm()}>
            Create
          </button>
          <button type="button" class="library-btn" onClick={m.cancelNewPrompt}>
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
          aria-invalid={s.formError !== null}
          aria-describedby={s.formError !== null ? 'library-form-error' : undefined}
          value={s.formTitle}
          onInput={(event) => m.setFormTitle(event.currentTarget.value)}
        />
        {s.formError !== null && (
          <div id="library-form-error" class="library-form-error" role="alert">
            {s.formError}
          </div>
        )}
        <label class="library-edit-collection-wrap">
          <span class="library-edit-collection-label">Collection</span>
          <select
            class="library-edit-collection-select"
            value={s.formCollectionId === null ? '' : String(s.formCollectionId)}
            onChange={(event) => {
              const value = event.currentTarget.value;
              m.set({ formCollectionId: value === '' ? null : Number(value) });
            }}
          >
            <option value="">None</option>
            {s.allCollections.map((collection) => (
              <option key={collection.id} value={String(collection.id)}>
                {collection.name}
              </option>
            ))}
          </select>
        </label>
        <TagRow
          field="form"
          chips={s.pendingTags.map((name, index) => ({ key: `${index}:${name}`, name, remove: () => m.removePendingTag(index) }))}
        />
        <SizeNotes title={s.formTitle} body={s.formBody} />
        <textarea
          class="library-edit-body"
          placeholder="Type the prompt content..."
          rows={20}
          value={s.formBody}
          onInput={(event) => m.set({ formBody: event.currentTarget.value })}
        />
      </div>
    </>
  );
}

export function DetailView() {
  const { m, s } = useLibrary();
  const copied = s.copiedKey === DETAIL_MARK;
  return (
    <>
      <div class="library-main-header" {...drag}>
        <input
          class="library-detail-title-editable"
          placeholder="Untitled"
          aria-label="Prompt title"
          value={s.detailTitle}
          onInput={(event) => m.editDetail({ detailTitle: event.currentTarget.value })}
          onBlur={() => void m.saveDetail()}
          onKeyDown={(event) => {
            if (event.key !== 'Enter') return;
            event.preventDefault();
            // Leaving the field is what saves.
            event.currentTarget.blur();
          }}
        />
        <div class="library-detail-actions">
          <button type="button" class={`library-btn library-btn-copy-large${copied ? ' copied' : ''}`} onClick={() => void m.copyFromDetail()}>
            {copied ? <CheckIcon /> : <CopyIcon />}
            {copied ? 'Copied' : 'Copy'}
          </button>
          {s.selectedTrashed ? (
            <>
              <button type="button" class="library-btn primary" onClick={() => void m.restoreSelected()}>
                Restore
              </button>
              <button type="button" class="library-btn danger" onClick={() => void m.deleteSelectedForever()}>
                <TrashIcon />
                Delete permanently
              </button>
            </>
          ) : (
            <button
              type="button"
              class="library-btn danger"
              onClick={() => s.selectedId !== null && void m.trashWithUndo(s.selectedId, true)}
            >
              <TrashIcon />
              Delete
            </button>
          )}
        </div>
      </div>
      <TagRow
        field="detail"
        chips={s.selectedTags.map((tag) => ({ key: tag.id, name: tag.name, remove: () => void m.removeTagFromSelected(tag.id) }))}
      />
      <SizeNotes title={s.detailTitle} body={s.detailBody} />
      <textarea
        class="library-detail-body-editable"
        placeholder="Prompt content…"
        aria-label="Prompt content"
        rows={16}
        value={s.detailBody}
        onInput={(event) => m.editDetail({ detailBody: event.currentTarget.value })}
        onBlur={() => void m.saveDetail()}
      />
    </>
  );
}
