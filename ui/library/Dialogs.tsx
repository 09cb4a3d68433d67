// The dialog frame and the two collection dialogs.
import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { useEscape } from '../shared/use-escape';
import { useStore } from '../shared/state';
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
  const { sidebar } = useLibrary();
  const sidebarState = useStore(sidebar.store);
  const input = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => input.current?.focus(), []);
  return (
    <Modal onClose={sidebar.closeNewCollection}>
      <h2 class="library-modal-title">New collection</h2>
      <input
        ref={input}
        class="library-modal-input"
        placeholder="Collection name"
        value={sidebarState.newCollectionName}
        onInput={(event) => sidebar.setNewCollectionName(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            void sidebar.createCollectionFromDialog();
          } else if (event.key === 'Escape') {
            event.preventDefault();
            sidebar.closeNewCollection();
          }
        }}
      />
      <div class="library-modal-actions">
        <button type="button" class="library-btn primary" onClick={() => void sidebar.createCollectionFromDialog()}>
          Create
        </button>
        <button type="button" class="library-btn" onClick={sidebar.closeNewCollection}>
          Cancel
        </button>
      </div>
    </Modal>
  );
}

export function DeleteCollectionDialog({ id }: { id: number }) {
  const { sidebar } = useLibrary();
  const sidebarState = useStore(sidebar.store);
  const name = sidebarState.allCollections.find((c) => c.id === id)?.name ?? '';
  return (
    <Modal onClose={sidebar.closeDeleteCollection}>
      <h2 class="library-modal-title">Delete collection?</h2>
      <p class="library-modal-body">{deleteCollectionBody(sidebarState.collectionCounts.get(id) ?? 0)}</p>
      {name !== '' && <p class="library-modal-body subtle">{`\u201c${name}\u201d`}</p>}
      <div class="library-modal-actions">
        <button type="button" class="library-btn danger" onClick={() => void sidebar.confirmDeleteCollection()}>
          Delete
        </button>
        <button type="button" class="library-btn" onClick={sidebar.closeDeleteCollection}>
          Cancel
        </button>
      </div>
    </Modal>
  );
}
