import { useStore } from '../shared/state';
import { useLibrary } from './context';
import { CloseIcon, UndoIcon } from '../shared/icons';
import { toastMessage } from './logic';

export function UndoToast() {
  const { trash } = useLibrary();
  const trashState = useStore(trash.store);
  if (!trashState.toastVisible) return null;
  return (
    <div class="library-toast" role="status">
      <span class="library-toast-message">{toastMessage(trashState.toastLabel)}</span>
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
