import { useStore } from '../shared/state';
import { useLibrary } from './context';
import { CloseIcon, UndoIcon } from '../shared/icons';
import { TOAST_WHAT, toastMessage } from './logic';

export function UndoToast() {
  const { trash } = useLibrary();
  const trashState = useStore(trash.store);
  if (!trashState.toastVisible) return null;
  return (
    <div class="library-toast" role="status">
      {/* A long title is shortened; what happened to it is always read whole. */}
      <span class="library-toast-message" aria-label={toastMessage(trashState.toastLabel)}>
        <span class="library-toast-title">"{trashState.toastLabel}"</span>
        <span class="library-toast-what">{TOAST_WHAT}</span>
      </span>
      <button type="button" class="library-toast-undo" onClick={() => void trash.undoTrash()}>
        <UndoIcon size={14} />
        Undo
      </button>
      <button type="button" class="library-toast-close" aria-label="Close" onClick={trash.closeToast}>
        <CloseIcon size={14} />
      </button>
    </div>
  );
}
