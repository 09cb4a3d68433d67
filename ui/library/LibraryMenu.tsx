// The library's primary menu, in its header beside the window's own buttons:
// where no tray shows the icon (a stock GNOME) it carries what the tray menu
// gave, Settings and Quit. Hidden while a tray shows the icon.
import { useEffect, useLayoutEffect, useState } from 'preact/hooks';
import { listen, routes } from '../shared/bridge';
import { logFailure } from '../shared/failure';

const TRAY_CHANGED_EVENT = 'tray-changed';
// The button and its gap, kept free beside the window's buttons by the header.
const MENU_ROOM_PX = 30;

function MenuIcon() {
  // The desktop's open-menu-symbolic: three bars.
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" fill="none" stroke="currentColor" stroke-width="1.5"
      stroke-linecap="round" aria-hidden="true">
      <path d="M3 4.5h10M3 8h10M3 11.5h10" />
    </svg>
  );
}

export function LibraryMenu() {
  const [trayShown, setTrayShown] = useState<boolean | null>(null);
  const [open, setOpen] = useState(false);

  useEffect(() => {
    let gone = false;
    routes.app
      .getTray()
      .then((tray) => {
        if (!gone) setTrayShown(tray.shown);
      })
      .catch(logFailure('Asking whether a tray shows the icon'));
    const unlisten = listen<{ shown: boolean }>(TRAY_CHANGED_EVENT, ({ shown }) => setTrayShown(shown));
    return () => {
      gone = true;
      void unlisten.then((stop) => stop());
    };
  }, []);

  const shown = trayShown === false;
  useLayoutEffect(() => {
    document.documentElement.style.setProperty('--library-menu-room', shown ? `${MENU_ROOM_PX}px` : '0px');
  }, [shown]);
  if (!shown) return null;

  const choose = (item: 'settings' | 'quit') => {
    setOpen(false);
    void routes.app.libraryMenu(item).catch(logFailure(item === 'quit' ? 'Quit' : 'Opening Settings'));
  };
  return (
    <>
      <button type="button" class="library-window-btn window-control library-menu-button" aria-label="Main menu"
        aria-haspopup="menu" aria-expanded={open} title="Main menu" onClick={() => setOpen(!open)}>
        <MenuIcon />
      </button>
      {open && (
        <>
          <div class="library-context-menu-backdrop" onClick={() => setOpen(false)} />
          <div class="library-context-menu library-primary-menu" role="menu"
            onKeyDown={(event) => {
              if (event.key === 'Escape') setOpen(false);
            }}>
            <button type="button" role="menuitem" class="library-context-menu-item" onClick={() => choose('settings')}>
              Settings…
            </button>
            <button type="button" role="menuitem" class="library-context-menu-item" onClick={() => choose('quit')}>
              Quit
            </button>
          </div>
        </>
      )}
    </>
  );
}
