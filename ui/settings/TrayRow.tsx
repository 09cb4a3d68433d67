// Where no tray shows Corvella's icon: how to get one, and the notice a
// start at login sends instead. Nothing while a tray shows the icon.
import { useEffect } from 'preact/hooks';
import { listen, routes } from '../shared/bridge';
import { errorText } from '../shared/failure';
import { useLocalStore } from '../shared/state';
import type { TrayState } from '../shared/types';

interface TrayRowState {
  tray: TrayState | null;
  busy: boolean;
  problem: string;
}

export function TrayRow() {
  const [{ tray, busy, problem }, row] = useLocalStore<TrayRowState>(() => ({ tray: null, busy: false, problem: '' }));
  useEffect(() => {
    const load = () =>
      routes.app
        .getTray()
        .then((tray) => row.set({ tray, problem: tray.problem ?? '' }))
        .catch((error) => row.set({ problem: errorText(error) }));
    void load();
    const unlisten = listen('tray-changed', () => void load());
    return () => void unlisten.then((stop) => stop());
  }, []);
  if (tray?.shown !== false) return null;
  const enabled = tray.loginNotice;
  const flip = async () => {
    row.set({ busy: true });
    try {
      await routes.app.setLoginNotice(!enabled);
      row.set({ tray: { ...tray, loginNotice: !enabled }, problem: '' });
    } catch (error) {
      row.set({ problem: errorText(error) });
    } finally {
      row.set({ busy: false });
    }
  };
  return (
    <>
      <div class="settings-row settings-login-notice">
        <div class="settings-row-label">
          <div class="settings-row-title">Notify at login</div>
          <div class="settings-row-subtitle">{problem || 'Say that Corvella runs, and its shortcut, when it starts at login'}</div>
        </div>
        <label class="settings-toggle">
          <input type="checkbox" aria-label="Notify at login" checked={enabled} disabled={busy}
            onChange={(event) => {
              // The box shows what holds, not the click: only an answer moves it.
              event.currentTarget.checked = enabled;
              void flip();
            }} />
          <span class="settings-toggle-slider" />
        </label>
      </div>
      <div class="settings-shortcut-path settings-no-tray" role="status">
        No tray shows Corvella's icon. On GNOME, the AppIndicator extension adds one (Debian and Ubuntu:
        gnome-shell-extension-appindicator); meanwhile the library window's menu has Settings and Quit, and starting
        Corvella again shows the library.
      </div>
    </>
  );
}
