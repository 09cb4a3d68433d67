// The sidebar's accessibility card and the dialog it opens.
import { routes } from '../../shared/bridge';
import { logFailure } from '../../shared/failure';
import { accessibilityInstructions } from '../../shared/platform-guidance';
import { Modal } from '../Dialogs';
import { Instructions } from './Instructions';
import { useGuidance } from './page-guidance';
import './welcome.css';

export const openAccessibilitySettings = () =>
  routes.app.openAccessibilitySettings().catch(logFailure('Opening the accessibility settings'));

export function AccessibilityCard() {
  const [s, guidance] = useGuidance();
  if (s.accessibilityGranted) return null;
  return (
    <button type="button" class="library-accessibility-card" onClick={guidance.openDialog}>
      <span class="accessibility-warning-sign">⚠</span>
      <span class="accessibility-card-lines">
        <span class="accessibility-card-title">{accessibilityInstructions().cardTitle}</span>
        <span class="accessibility-card-sub">{accessibilityInstructions().cardSub}</span>
      </span>
    </button>
  );
}

export function AccessibilityDialog() {
  const [s, guidance] = useGuidance();
  if (!s.accessibilityDialogOpen) return null;
  return (
    <Modal onClose={guidance.closeDialog} class="library-accessibility-modal">
      <Instructions />
      <div class="library-modal-actions">
        <button type="button" class="library-btn primary" onClick={() => {
          void openAccessibilitySettings();
          guidance.closeDialog();
        }}>
          Open System Settings
        </button>
        <button type="button" class="library-btn" onClick={guidance.closeDialog}>
          Close
        </button>
      </div>
    </Modal>
  );
}
