// Root of index.html, which both the library window and the menu-bar popover
// load: the window label decides which page it becomes.
import { render } from 'preact';
import { useEffect, useLayoutEffect } from 'preact/hooks';
import { currentWindow, type WindowLabel } from './shared/bridge';
import { connectLibrary, createLibraryModel, LibraryPage } from './library/LibraryPage';
import type { LibraryModel } from './library/model';
import { PopoverPage } from './popover/PopoverPage';
import { suppressDefaultContextMenu } from './shared/no-context-menu';
import { logFailure } from './shared/failure-log';
import { followDesktopFont } from './shared/desktop-look';

// Window set-up is cosmetic: the page works without it, so its failures are only logged.

function PageRoot({ label, library }: { label: WindowLabel; library: LibraryModel | null }) {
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
    // Effects run once the frame is painted: the app's other pages may load now.
    currentWindow.drawn().catch(logFailure('Reporting the first frame'));
  }, [label]);

  return library ? <LibraryPage model={library} /> : <PopoverPage />;
}

/** How long the library's first draw waits for its first reads before it draws without them. */
const FIRST_READS_WAIT_MS = 250;

function start(): void {
  suppressDefaultContextMenu();
  followDesktopFont();
  const label = currentWindow.label();
  const draw = (library: LibraryModel | null) =>
    render(<PageRoot label={label} library={library} />, document.getElementById('root')!);
  if (label === 'popover') return draw(null);
  // The list, counts and tags are asked for first, so the first frame shows
  // them rather than an empty window that fills a frame later.
  const library = createLibraryModel();
  const started = connectLibrary(library);
  const waited = new Promise<void>((resolve) => window.setTimeout(resolve, FIRST_READS_WAIT_MS));
  void Promise.race([started, waited]).then(() => draw(library));
}

start();
