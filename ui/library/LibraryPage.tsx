// The library window's page: window buttons, the three columns and the
// overlays, in drawing order.
import { useEffect, useMemo } from 'preact/hooks';
import { currentWindow, invoke, listen, writeClipboardText } from '../shared/bridge';
import { FailureNotice } from '../shared/failure';
import { announcePromptsChanged } from '../shared/prompts-changed';
import { store } from '../shared/store';
import { ConfirmDialog, askConfirmation } from './ConfirmDialog';
import { ContextMenus } from './ContextMenus';
import { LibraryContext, drag, useLibrary, useModelState } from './context';
import { DeleteCollectionDialog, NewCollectionDialog } from './Dialogs';
import { DetailView, NewPromptForm, useTagFieldBlurOnPress } from './Editor';
import { SparkleDefs, StarImage } from './icons';
import { LibraryModel } from './model';
import { AccessibilityDialogMount, UpdateDialogMount, WelcomeScreenMount } from './mounts';
import { PromptList } from './PromptList';
import { Sidebar } from './Sidebar';
import { applyTheme, themeAtStart } from './theme';
import { UndoToast } from './Toast';
import './library.css';

const logFailure = (what: string) => (error: unknown) => console.error(`${what} failed:`, error);

function WindowButtons() {
  const button = (kind: string, label: string, run: () => Promise<unknown>) => (
    <button
      type="button"
      class={`library-window-btn ${kind}`}
      aria-label={label}
      onClick={() => void run().catch(logFailure(label))}
    />
  );
  return (
    <div class="library-window-controls-fixed">
      {button('close', 'Close', currentWindow.close)}
      {button('minimize', 'Minimize', currentWindow.minimize)}
      {button('maximize', 'Maximize', currentWindow.toggleMaximize)}
    </div>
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
  const { s } = useLibrary();
  let content;
  if (s.viewMode === 'new') content = <NewPromptForm />;
  else if (s.viewMode === 'detail' && s.selectedPrompt && s.listedPrompts.length > 0) content = <DetailView />;
  else content = <EmptyState />;
  return (
    <main class="library-detail-pane" {...drag}>
      {content}
    </main>
  );
}

export function LibraryPage() {
  const model = useMemo(
    () =>
      new LibraryModel(
        {
          store,
          writeClipboardText,
          confirm: askConfirmation,
          announceChange: announcePromptsChanged,
          applyTheme,
          setTimeout: (run, ms) => window.setTimeout(run, ms),
          clearTimeout: (handle) => window.clearTimeout(handle as number),
        },
        themeAtStart(),
      ),
    [],
  );
  const s = useModelState(model);

  useEffect(() => {
    model.start();
    const flush = () => void model.flushEdits();
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') flush();
    };
    document.addEventListener('visibilitychange', onVisibility);
    const unlisten = [
      listen('open-new-prompt', () => model.startNewPrompt(model.s.currentCollectionId)),
      // Nothing typed is lost: the window hiding or closing, the app losing the focus, and quitting all store it.
      listen('close-requested', flush),
      listen<boolean>('focus-changed', (focused) => {
        if (!focused) flush();
      }),
      listen('flush-requested', () => {
        void model.flushEdits().then(() => invoke<null>('edits_flushed').catch(logFailure('Reporting the stored edits')));
      }),
    ];
    return () => {
      model.dispose();
      document.removeEventListener('visibilitychange', onVisibility);
      unlisten.forEach((pending) => void pending.then((stop) => stop()));
    };
  }, [model]);

  useTagFieldBlurOnPress();

  return (
    <LibraryContext.Provider value={{ m: model, s }}>
      <div class="library" data-theme={s.theme} {...drag}>
        <SparkleDefs />
        <WindowButtons />
        <Sidebar />
        <PromptList />
        <DetailPane />
        <UndoToast />
        <FailureNotice message={s.failure} onDismiss={model.dismissFailure} />
        {s.newCollectionOpen && <NewCollectionDialog />}
        {s.deleteCollectionId !== null && <DeleteCollectionDialog id={s.deleteCollectionId} />}
        <ConfirmDialog />
        <AccessibilityDialogMount />
        <UpdateDialogMount />
        <WelcomeScreenMount />
        <ContextMenus />
      </div>
    </LibraryContext.Provider>
  );
}
