// The dialog frame and the two collection dialogs.
import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { useEscape } from '../shared/use-escape';
import { useLibrary } from './context';
import { deleteCollectionBody } from './logic';

export function Modal({ onClose, class: extra, children }: { onClose: () => void; class?: string; children: ComponentChildren }) {
  useEscape(true, onClose);
  return (
    <div
      class="library-modal-overlay"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div class={`library-modal${extra ? ` ${extra}` : ''}`} role="dialog" aria-modal="true">
        {children}
      </div>
    </div>
  );
}

export function NewCollectionDialog() {
  const { m, s } = useLibrary();
  const input = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => input.current?.focus(), []);
  return (
    <Modal onClose={m.closeNewCollection}>
      <h2 class="library-modal-title">New collection</h2>
      <input
        ref={input}
        class="library-modal-input"
        placeholder="Collection name"
        value={s.newCollectionName}
        onInput={(event) => m.set({ newCollectionName: event.currentTarget.value })}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            void m.createCollectionFromDialog();
          } else if (event.key === 'Escape') {
            event.preventDefault();
            m.closeNewCollection();
          }
        }}
      />
      <div class="library-modal-actions">
        <button type="button" class="library-btn primary" onClick={() => void m.createCollectionFromDialog()}>
          Create
        </button>
        <button type="button" class="library-btn" onClick={m.closeNewCollection}>
          Cancel
        </button>
      </div>
    </Modal>
  );
}

export function DeleteCollectionDialog({ id }: { id: number }) {
  const { m, s } = useLibrary();
  const name = s.allCollections.find((c) => c.id === id)?.name ?? '';
  return (
    <Modal onClose={m.closeDeleteCollection}>
      <h2 class="library-modal-title">Delete collection?</h2>
      <p class="library-modal-body">{deleteCollectionBody(s.collectionCounts.get(id) ?? 0)}</p>
      {name !== '' && <p class="library-modal-body subtle">{`\u201c${name}\u201d`}</p>}
      <div class="library-modal-actions">
        <button type="button" class="library-btn danger" onClick={() => void m.confirmDeleteCollection()}>
          Delete
        </button>
        <button type="button" class="library-btn" onClick={m.closeDeleteCollection}>
          Cancel
        </button>
      </div>
    </Modal>
  );
}
