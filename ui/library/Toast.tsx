import { useLibrary } from './context';
import { CloseIcon, UndoIcon } from './icons';
import { toastMessage } from './logic';

export function UndoToast() {
  const { m, s } = useLibrary();
  if (!s.toastVisible) return null;
  return (
    <div class="library-toast" role="status">
      <span class="library-toast-message">{toastMessage(s.toastLabel)}</span>
      <button type="button" class="library-toast-undo" onClick={() => void m.undoTrash()}>
        <UndoIcon size={14} />
        Undo
      </button>
      <button type="button" class="library-toast-close" aria-label="Close" onClick={m.closeToast}>
        <CloseIcon size={14} />
      </button>
    </div>
  );
}
