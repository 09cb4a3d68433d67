// The library window's page: window buttons, the three columns and the
// overlays, in drawing order.
import { currentWindow, listen, routes } from '../shared/bridge';
import { copyFilled } from '../shared/placeholders';
import { FailureNotice, logFailure } from '../shared/failure';
import { announcePromptsChanged, LIBRARY_CHANGED_EVENT } from '../shared/prompts-changed';
import { store } from '../shared/store';
import { ConfirmDialog, askConfirmation } from './ConfirmDialog';
import { ContextMenus } from './ContextMenus';
import { useStore } from '../shared/state';
import { LibraryContext, drag, useLibrary } from './context';
import { LibraryMenu } from './LibraryMenu';
import { DeleteCollectionDialog, NewCollectionDialog } from './Dialogs';
import { PortableMenu, PortableReport } from './Portable';
import { DetailView, NewPromptForm, useTagFieldBlurOnPress } from './Editor';
import { SparkleDefs, StarImage } from '../shared/icons';
import { LibraryModel } from './model';
import { PromptList } from './PromptList';
import { Sidebar } from './Sidebar';
import { applyTheme, followDesktopTheme, themeAtStart } from './theme';
import { UndoToast } from './Toast';
import { UpdateDialog } from './update/UpdateDialog';
import { AccessibilityDialog } from './welcome/Accessibility';
import { WelcomeScreen } from './welcome/WelcomeScreen';
import { WindowControls } from '../shared/WindowControls';
import '../shared/tokens.css';
import './library.css';

const run = (what: string, action: () => Promise<unknown>) => () => void action().catch(logFailure(what));

function WindowButtons() {
  return (
    <WindowControls
      buttonClass="library-window-btn window-control"
      groupClass="library-window-controls-fixed window-controls"
      actions={{
        close: run('Close', currentWindow.close),
        minimize: run('Minimize', currentWindow.minimize),
        maximize: run('Maximize', currentWindow.toggleMaximize),
      }}
    />
  );
}

function EmptyState() {
  return (
    <div class="library-detail-pane-empty" {...drag}>
      <div class="library-empty-state" {...drag}>
        <div class="library-empty-star">
          <StarImage size={48} />
        </div>
        <div class="library-empty-title">Select a prompt</div>
        <div class="library-empty-text">or create a new one using the New Prompt button.</div>
      </div>
    </div>
  );
}

function DetailPane() {
  const { list, editor } = useLibrary();
  const { viewMode, selectedPrompt, editedId } = useStore(editor.store);
  const { listedPrompts } = useStore(list.store);
  let content;
  if (viewMode === 'new') content = <NewPromptForm />;
  // The prompt being edited stays open whatever the list holds.
  else if (viewMode === 'detail' && selectedPrompt && (listedPrompts.length > 0 || editedId === selectedPrompt.id)) content = <DetailView />;
  else content = <EmptyState />;
  return (
    <main class="library-detail-pane" {...drag}>
      {content}
    </main>
  );
}

export function createLibraryModel(): LibraryModel {
  return new LibraryModel(
    {
      store,
      copyPromptBody: copyFilled,
      confirm: askConfirmation,
      announceChange: announcePromptsChanged,
      chooseLibraryFiles: routes.app.chooseLibraryFiles,
      applyTheme,
      setTimeout: (run, ms) => window.setTimeout(run, ms),
      clearTimeout: (handle) => window.clearTimeout(handle as number),
    },
    themeAtStart(),
  );
}

/**
 * Connects the model to the app's events and asks for the first reads. Done
 * before the page is first drawn, so the reads overlap the page's set-up and
 * the first frame can show the list. Answers what settles once they are in.
 * The connection lasts as long as the page: its window is hidden, never closed.
 */
export function connectLibrary(model: LibraryModel): Promise<void> {
  const flush = () => void model.flushEdits();
  const onVisibility = () => {
    if (document.visibilityState === 'hidden') flush();
  };
  document.addEventListener('visibilitychange', onVisibility);
  followDesktopTheme(model.sidebar.followDesktop);
  void listen('open-new-prompt', () => model.editor.startNewPrompt());
  void listen(LIBRARY_CHANGED_EVENT, () => void model.libraryChanged());
  // Nothing typed is lost: the window hiding or closing, the app losing the focus, and quitting all store it.
  void listen('close-requested', flush);
  void listen<boolean>('focus-changed', (focused) => {
    if (!focused) flush();
  });
  void listen('flush-requested', () => {
    void model.flushEdits().then(() => routes.app.editsFlushed().catch(logFailure('Reporting the stored edits')));
  });
  return model.start();
}

/** The page of a model that `connectLibrary` has connected. */
export function LibraryPage({ model }: { model: LibraryModel }) {
  const { theme, newCollectionOpen, deleteCollectionId } = useStore(model.sidebar.store);
  const { failure } = useStore(model.trash.store);

  useTagFieldBlurOnPress();

  return (
    <LibraryContext.Provider value={model}>
      <div class="library" data-theme={theme} {...drag}>
        <SparkleDefs id="library-sparkle-gradient" />
        <WindowButtons />
        <LibraryMenu />
        <Sidebar />
        <PromptList />
        <DetailPane />
        <UndoToast />
        <FailureNotice message={failure} onDismiss={model.trash.dismissFailure} />
        {newCollectionOpen && <NewCollectionDialog />}
        {deleteCollectionId !== null && <DeleteCollectionDialog id={deleteCollectionId} />}
        <ConfirmDialog />
        <AccessibilityDialog />
        <UpdateDialog />
        <WelcomeScreen />
        <ContextMenus />
        <PortableMenu />
        <PortableReport />
      </div>
    </LibraryContext.Provider>
  );
}
