// The welcome screen's visibility and the accessibility watch, shared by the
// welcome screen, the sidebar card and the dialog of the library page.
import { logFailure } from '../../shared/failure-log';
import { createStore } from '../../shared/state';

export const WELCOME_KEY = 'lumenark-welcome-dismissed';
/** Logical points; room for the whole welcome card. */
export const WELCOME_WINDOW = { width: 900, height: 960 } as const;

export interface GuidanceState {
  welcomeVisible: boolean;
  /** On until the first answer, so no warning flashes at start. */
  accessibilityGranted: boolean;
  accessibilityDialogOpen: boolean;
}

export interface GuidanceDeps {
  readKey(key: string): string | null;
  writeKey(key: string, value: string): void;
  checkAccessibility(): Promise<boolean>;
  resizeWindow(width: number, height: number): Promise<unknown>;
  /** Calls run(focused) each time the window gains or loses focus; answers how to stop. */
  onFocusChanged(run: (focused: boolean) => void): Promise<() => void>;
}

/** The welcome screen shows until a non-empty value is stored under its key. */
export const welcomeDismissed = (stored: string | null): boolean => stored !== null && stored !== '';

export class Guidance {
  readonly store;
  private stopWatch: (() => void) | null = null;
  private disposed = false;

  constructor(private readonly deps: GuidanceDeps) {
    this.store = createStore<GuidanceState>({
      welcomeVisible: !welcomeDismissed(deps.readKey(WELCOME_KEY)),
      accessibilityGranted: true,
      accessibilityDialogOpen: false,
    });
  }

  get s(): GuidanceState {
    return this.store.get();
  }

  private set(patch: Partial<GuidanceState>): void {
    this.store.set(patch);
  }

  start(): void {
    if (this.s.welcomeVisible) {
      this.deps
        .resizeWindow(WELCOME_WINDOW.width, WELCOME_WINDOW.height)
        .catch(logFailure('Resizing for the welcome screen'));
    }
    void this.check();
    // Checked again whenever the window comes back to the front (the user may
    // have changed the permission meanwhile) rather than on a timer: a hidden
    // window then costs no work at all.
    this.deps
      .onFocusChanged((focused) => {
        if (focused) void this.check();
      })
      .then((stop) => {
        if (this.disposed) stop();
        else this.stopWatch = stop;
      })
      .catch(logFailure('Watching the window focus'));
  }

  dispose(): void {
    this.disposed = true;
    this.stopWatch?.();
    this.stopWatch = null;
  }

  async check(): Promise<void> {
    try {
      const granted = await this.deps.checkAccessibility();
      if (granted !== this.s.accessibilityGranted) this.set({ accessibilityGranted: granted === true });
    } catch {
      // The next check tries again; the cards keep what they show.
    }
  }

  dismissWelcome = (): void => {
    try {
      this.deps.writeKey(WELCOME_KEY, '1');
    } catch (error) {
      logFailure('Storing the welcome choice')(error);
    }
    this.set({ welcomeVisible: false });
  };

  openDialog = (): void => this.set({ accessibilityDialogOpen: true });
  closeDialog = (): void => this.set({ accessibilityDialogOpen: false });
}
