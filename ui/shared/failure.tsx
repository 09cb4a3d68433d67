// How a page tells the user that something it asked of the shell or the store
// failed: one short line where the user is, the full diagnostic in the console.
// What the user typed stays where it was; the action can simply be tried again.
import './notices.css';

/** The error's own text (the store's messages are written for people). */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Logs the failure and answers the line to show: "<what> failed: <error>". */
export function describeFailure(what: string, error: unknown): string {
  console.error(`${what} failed:`, error);
  return `${what} failed: ${errorText(error)}`;
}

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
