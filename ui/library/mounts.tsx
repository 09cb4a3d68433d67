// Places kept for the parts of the page that other work fills in: the
// accessibility card and dialog, the update dialog and the welcome screen.
// They sit where the layout and overlay order want them.
import { AccessibilityCard, AccessibilityDialog } from './welcome/Accessibility';
import { WelcomeScreen } from './welcome/WelcomeScreen';

export const AccessibilityCardMount = AccessibilityCard;
export const AccessibilityDialogMount = AccessibilityDialog;
export { UpdateDialog as UpdateDialogMount } from './update/UpdateDialog';
export const WelcomeScreenMount = WelcomeScreen;
