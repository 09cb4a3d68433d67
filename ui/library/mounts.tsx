// Places kept for the parts of the page that other work fills in: the
// accessibility card and dialog, the update dialog and the welcome screen.
// They render nothing yet, but sit where the layout and overlay order want them.
export const AccessibilityCardMount = () => null;
export const AccessibilityDialogMount = () => null;
export const UpdateDialogMount = () => null;
export const WelcomeScreenMount = () => null;
