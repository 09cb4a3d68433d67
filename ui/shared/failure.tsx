// How a page tells the user that something it asked of the shell or the store
// failed: one short line where the user is, the full diagnostic in the console.
// What the user typed stays where it was; the action can simply be tried again.
import './notices.css';

export { describeFailure, errorText, logFailure } from './failure-log';

/** The shown failure, if any; closing it is the page's to do. */
export function FailureNotice({ message, onDismiss }: { message: string | null; onDismiss: () => void }) {
  if (message === null) return null;
  return (
    <div class="failure-notice" role="alert">
      <span class="failure-notice-message">{message}</span>
      <button type="button" class="failure-notice-close" aria-label="Dismiss" onClick={onDismiss}>
        ×
      </button>
    </div>
  );
}
