// Root of index.html, which both the library window and the menu-bar popover
// load: the window label decides which page it becomes.
import { render } from 'preact';
import { useEffect, useLayoutEffect } from 'preact/hooks';
import { currentWindow, type WindowLabel } from './shared/bridge';
import { LibraryPage } from './library/LibraryPage';
import { PopoverPage } from './popover/PopoverPage';
import { suppressDefaultContextMenu } from './shared/no-context-menu';
import { logFailure } from './shared/failure-log';

// Window set-up is cosmetic: the page works without it, so its failures are only logged.

function PageRoot({ label }: { label: WindowLabel }) {
  useLayoutEffect(() => {
    if (label !== 'popover') return;
    // The popover draws its own rounded panel; everything around it must show through.
    document.documentElement.style.background = 'transparent';
    document.body.style.background = 'transparent';
    currentWindow.setBackgroundColor(0, 0, 0, 0).catch(logFailure('Setting the window background'));
  }, [label]);

  useEffect(() => {
    if (label !== 'main') return;
    // A close request only hides the library window; the app does that itself,
    // in order with a later showing that a hide from here could undo.
    currentWindow.setBackgroundColor(250, 250, 250, 255).catch(logFailure('Setting the window background'));
  }, [label]);

  return label === 'popover' ? <PopoverPage /> : <LibraryPage />;
}

suppressDefaultContextMenu();
render(<PageRoot label={currentWindow.label()} />, document.getElementById('root')!);
