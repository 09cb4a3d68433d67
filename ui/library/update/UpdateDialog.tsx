// The update dialog over the library page: offered when the check at start
// finds a release; downloads, installs and restarts on request.
import { logFailure } from '../../shared/failure-log';
import { useEffect } from 'preact/hooks';
import { listen, routes } from '../../shared/bridge';
import { useLocalStore } from '../../shared/state';
import { useEscape } from '../../shared/use-escape';
import { StarImage } from '../../shared/icons';
import {
  checkForUpdate,
  failureText,
  installUpdate,
  progressText,
  type ProgressReport,
  type UpdateInfo,
  type UpdaterBridge,
} from './update-flow';
import './update.css';

const bridge: UpdaterBridge = {
  updater: routes.updater,
  listen: (event, handler) => listen(event, handler as (payload: unknown) => void),
};

interface UpdateState {
  /** The release offered; null while none is (or once it is put off). */
  availableUpdate: UpdateInfo | null;
  updating: boolean;
  updateProgress: ProgressReport | null;
  updateError: string | null;
}

export function UpdateDialog() {
  const [{ availableUpdate, updating, updateProgress, updateError }, dialog] = useLocalStore<UpdateState>(() => ({
    availableUpdate: null,
    updating: false,
    updateProgress: null,
    updateError: null,
  }));

  useEffect(() => {
    let live = true;
    void checkForUpdate(bridge).then((info) => {
      if (live && info.available) dialog.set({ availableUpdate: info });
    });
    return () => {
      live = false;
    };
  }, []);

  // Escape does what a click beside the box does.
  useEscape(availableUpdate !== null && !updating, () => dialog.set({ availableUpdate: null }));

  if (!availableUpdate) return null;

  const start = async () => {
    dialog.set({ updating: true, updateProgress: null, updateError: null });
    try {
      await installUpdate(bridge, (updateProgress) => dialog.set({ updateProgress }));
    } catch (error) {
      logFailure('Update')(error);
      dialog.set({ updateError: failureText(error), updating: false, updateProgress: null });
    }
  };
  const dismiss = () => {
    if (!dialog.get().updating) dialog.set({ availableUpdate: null });
  };

  const title = !updating
    ? 'Update Available'
    : updateProgress?.phase === 'installing'
      ? 'Installing...'
      : 'Downloading...';
  const notes = availableUpdate.body ? availableUpdate.body : 'Update to get the latest features and improvements.';

  let body;
  if (updating && updateProgress) {
    body = (
      <div class="library-update-progress">
        <div class="library-update-progress-bar">
          <div class="library-update-progress-fill" style={{ width: `${updateProgress.percent}%` }} />
        </div>
        <div class="library-update-progress-text">{progressText(updateProgress)}</div>
      </div>
    );
  } else if (updateError) {
    body = <p class="library-upgrade-text library-update-error">Update failed: {updateError}</p>;
  } else {
    body = (
      <p class="library-upgrade-text">
        Version {availableUpdate.version} is available. {notes}
      </p>
    );
  }

  return (
    <div class="library-modal-overlay library-upgrade-overlay" onClick={dismiss}>
      <div
        class="library-upgrade-modal"
        role="dialog"
        aria-labelledby="library-upgrade-title"
        onClick={(event) => event.stopPropagation()}
      >
        <div class="library-upgrade-icon">
          <StarImage size={64} />
        </div>
        <h2 class="library-upgrade-title" id="library-upgrade-title">
          {title}
        </h2>
        {body}
        {!updating && (
          <div class="library-upgrade-actions">
            <button type="button" class="library-upgrade-btn" onClick={() => void start()}>
              {updateError ? 'Retry' : 'Update Now'}
            </button>
            <button type="button" class="library-upgrade-dismiss" onClick={dismiss}>
              Later
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
