// The settings window: its own title bar, the launch-at-login switch, the
// clipboard's restore after a paste and the applications with their own paste keys.
import { useEffect, useRef } from 'preact/hooks';
import { currentWindow, routes } from '../shared/bridge';
import { dragRegion } from '../shared/drag-region';
import { errorText, logFailure } from '../shared/failure';
import { useLaunchAtLogin } from '../shared/launch-at-login';
import { useLocalStore } from '../shared/state';
import type { PasteKeys, PasteKeysEntry } from '../shared/types';
import { useFollowedTheme } from '../shared/theme-follow';
import { ShortcutRow } from './ShortcutRow';
import { TrayRow } from './TrayRow';
import { fitWindowToContent } from './fit-window';
import { WindowControls } from '../shared/WindowControls';
import '../shared/tokens.css';
import './settings.css';

const drag = dragRegion(currentWindow);

// Not resizable: no maximise button, as the desktop's own dialogs have none.
function WindowButtons() {
  return (
    <WindowControls
      buttonClass="settings-window-btn window-control"
      groupClass="settings-window-controls window-controls"
      actions={{
        close: () => void currentWindow.hide().catch(logFailure('Hiding the window')),
        minimize: () => void currentWindow.minimize().catch(logFailure('Minimising the window')),
      }}
    />
  );
}

const PASTE_KEY_LABELS: Record<PasteKeys, string> = {
  'ctrl+v': 'Ctrl+V',
  'ctrl+shift+v': 'Ctrl+Shift+V',
  'shift+insert': 'Shift+Insert',
};

interface PasteKeysState {
  entries: PasteKeysEntry[];
  /** The form's fields. */
  windowClass: string;
  keys: PasteKeys;
  /** The shell's refusal of the last change, shown under the form. */
  problem: string;
}

/** Applications that paste with other keys than Ctrl+V, by window class. */
function PasteKeysList() {
  const [{ entries, windowClass, keys, problem }, list] = useLocalStore<PasteKeysState>(() => ({
    entries: [],
    windowClass: '',
    keys: 'ctrl+shift+v',
    problem: '',
  }));

  const reload = () =>
    routes.app
      .getPasteKeys()
      .then((entries) => list.set({ entries }))
      .catch((error) => list.set({ problem: errorText(error) }));
  useEffect(() => void reload(), []);

  const add = async (event: Event) => {
    event.preventDefault();
    const name = windowClass.trim();
    if (!name) return;
    try {
      await routes.app.addPasteKeys({ window_class: name, paste_keys: keys });
      list.set({ windowClass: '', problem: '' });
    } catch (error) {
      list.set({ problem: errorText(error) });
    }
    await reload();
  };
  const remove = async (name: string) => {
    try {
      await routes.app.removePasteKeys(name);
      list.set({ problem: '' });
    } catch (error) {
      list.set({ problem: errorText(error) });
    }
    await reload();
  };

  return (
    <section class="settings-section settings-paste">
      <div class="settings-section-title">Paste keys</div>
      <div class="settings-row-subtitle settings-paste-hint">
        Applications that paste with other keys than Ctrl+V, by window class
      </div>
      {entries.map((entry) => (
        <div class="settings-row settings-paste-row" key={entry.window_class}>
          <div class="settings-row-label">
            <div class="settings-row-title">{entry.window_class}</div>
            <div class="settings-row-subtitle">{PASTE_KEY_LABELS[entry.paste_keys] ?? entry.paste_keys}</div>
          </div>
          <button type="button" class="settings-paste-remove" aria-label={`Remove ${entry.window_class}`}
            onClick={() => void remove(entry.window_class)}>Remove</button>
        </div>
      ))}
      <form class="settings-row settings-paste-add" onSubmit={(event) => void add(event)}>
        <input class="settings-paste-class" type="text" placeholder="Window class" aria-label="Window class"
          spellcheck={false} value={windowClass}
          onInput={(event) => list.set({ windowClass: event.currentTarget.value })} />
        <select class="settings-paste-keys" aria-label="Paste keys" value={keys}
          onChange={(event) => list.set({ keys: event.currentTarget.value as PasteKeys })}>
          {(Object.keys(PASTE_KEY_LABELS) as PasteKeys[]).map((value) => (
            <option value={value} key={value}>{PASTE_KEY_LABELS[value]}</option>
          ))}
        </select>
        <button type="submit" class="settings-paste-add-btn" disabled={!windowClass.trim()}>Add</button>
      </form>
      {problem && <div class="settings-paste-problem" role="alert">{problem}</div>}
    </section>
  );
}

interface ClipboardRestoreState {
  enabled: boolean;
  /** Until the shell first answers, and while a change is on its way. */
  busy: boolean;
  /** The shell's refusal of the last read or change. */
  problem: string;
}

/** "Restore the clipboard after pasting": the box shows what the shell holds. */
function ClipboardRestoreRow() {
  const [{ enabled, busy, problem }, row] = useLocalStore<ClipboardRestoreState>(() => ({
    enabled: true,
    busy: true,
    problem: '',
  }));
  useEffect(() => {
    routes.app
      .getClipboardRestore()
      .then((value) => row.set({ enabled: value === true, problem: '' }))
      .catch((error) => row.set({ problem: errorText(error) }))
      .finally(() => row.set({ busy: false }));
  }, []);
  const flip = async () => {
    const next = !row.get().enabled;
    row.set({ busy: true });
    try {
      await routes.app.setClipboardRestore(next);
      row.set({ enabled: next, problem: '' });
    } catch (error) {
      row.set({ problem: errorText(error) });
    } finally {
      row.set({ busy: false });
    }
  };
  return (
    <div class="settings-row settings-clipboard-restore">
      <div class="settings-row-label">
        <div class="settings-row-title">Restore the clipboard after pasting</div>
        <div class="settings-row-subtitle">
          {problem || 'Put back what you had copied once a prompt is pasted'}
        </div>
      </div>
      <label class="settings-toggle">
        <input type="checkbox" aria-label="Restore the clipboard after pasting" checked={enabled} disabled={busy}
          onChange={(event) => {
            // The box shows what holds, not the click: only an answer moves it.
            event.currentTarget.checked = enabled;
            void flip();
          }} />
        <span class="settings-toggle-slider" />
      </label>
    </div>
  );
}

export function SettingsPage() {
  const theme = useFollowedTheme();
  const [{ enabled: launchAtLogin, busy }, flip] = useLaunchAtLogin();
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => (root.current ? fitWindowToContent(root.current, currentWindow.setSize) : undefined), []);

  return (
    <div class="settings" data-theme={theme} ref={root} {...drag}>
      <div class="settings-titlebar" {...drag}>
        <WindowButtons />
        <div class="settings-title" {...drag}>Settings</div>
      </div>
      <div class="settings-content" {...drag}>
        <section class="settings-section" {...drag}>
          <div class="settings-section-title">General</div>
          <div class="settings-row settings-autostart">
            <div class="settings-row-label">
              <div class="settings-row-title">Launch at login</div>
              <div class="settings-row-subtitle">Open Corvella when you log in</div>
            </div>
            <label class="settings-toggle">
              <input type="checkbox" checked={launchAtLogin} disabled={busy} onChange={(event) => {
                  // The box shows what holds, not the click: only an answer moves it.
                  event.currentTarget.checked = launchAtLogin;
                  void flip();
                }} />
              <span class="settings-toggle-slider" />
            </label>
          </div>
          <ShortcutRow />
          <ClipboardRestoreRow />
          <TrayRow />
        </section>
        <PasteKeysList />
      </div>
      <div class="settings-version">Corvella {__CORVELLA_VERSION__}</div>
    </div>
  );
}
