// The settings window: its own title bar, the launch-at-login switch and the
// applications with their own paste keys.
import { useEffect, useState } from 'preact/hooks';
import { currentWindow, invoke } from '../shared/bridge';
import { dragRegion } from '../shared/drag-region';
import { useFollowedTheme } from '../shared/theme-follow';
import './settings.css';

const drag = dragRegion(currentWindow);
const logFailure = (what: string) => (error: unknown) => console.error(`${what} failed:`, error);

function WindowButtons() {
  return (
    <div class="settings-window-controls">
      <button type="button" class="settings-window-btn close" aria-label="Close"
        onClick={() => void currentWindow.hide().catch(logFailure('Hiding the window'))} />
      <button type="button" class="settings-window-btn minimize" aria-label="Minimize"
        onClick={() => void currentWindow.minimize().catch(logFailure('Minimising the window'))} />
      <button type="button" class="settings-window-btn maximize" aria-label="Maximize" disabled />
    </div>
  );
}

type PasteKeys = 'ctrl+v' | 'ctrl+shift+v' | 'shift+insert';
interface PasteKeysEntry {
  window_class: string;
  paste_keys: PasteKeys;
}
const PASTE_KEY_LABELS: Record<PasteKeys, string> = {
  'ctrl+v': 'Ctrl+V',
  'ctrl+shift+v': 'Ctrl+Shift+V',
  'shift+insert': 'Shift+Insert',
};
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Applications that paste with other keys than Ctrl+V, by window class. */
function PasteKeysList() {
  const [entries, setEntries] = useState<PasteKeysEntry[]>([]);
  const [windowClass, setWindowClass] = useState('');
  const [keys, setKeys] = useState<PasteKeys>('ctrl+shift+v');
  const [problem, setProblem] = useState('');

  const reload = () =>
    invoke<PasteKeysEntry[]>('get_paste_keys')
      .then((list) => setEntries(list))
      .catch((error) => setProblem(errorText(error)));
  useEffect(() => void reload(), []);

  const add = async (event: Event) => {
    event.preventDefault();
    const name = windowClass.trim();
    if (!name) return;
    try {
      await invoke('add_paste_keys', { window_class: name, paste_keys: keys });
      setWindowClass('');
      setProblem('');
    } catch (error) {
      setProblem(errorText(error));
    }
    await reload();
  };
  const remove = async (name: string) => {
    try {
      await invoke('remove_paste_keys', { window_class: name });
      setProblem('');
    } catch (error) {
      setProblem(errorText(error));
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
          onInput={(event) => setWindowClass(event.currentTarget.value)} />
        <select class="settings-paste-keys" aria-label="Paste keys" value={keys}
          onChange={(event) => setKeys(event.currentTarget.value as PasteKeys)}>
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

export function SettingsPage() {
  const theme = useFollowedTheme();
  const [launchAtLogin, setLaunchAtLogin] = useState(false);
  const [busy, setBusy] = useState(true);

  useEffect(() => {
    invoke<boolean>('get_autostart')
      .then((enabled) => setLaunchAtLogin(enabled === true))
      .catch((error) => console.error('Failed to get autostart status:', error))
      .finally(() => setBusy(false));
  }, []);

  const flip = async () => {
    const next = !launchAtLogin;
    try {
      await invoke('set_autostart', { enabled: next });
      setLaunchAtLogin(next);
    } catch (error) {
      console.error('Failed to set autostart:', error);
    }
  };

  return (
    <div class="settings" data-theme={theme} {...drag}>
      <div class="settings-titlebar" {...drag}>
        <WindowButtons />
        <div class="settings-title" {...drag}>Settings</div>
      </div>
      <div class="settings-content" {...drag}>
        <section class="settings-section" {...drag}>
          <div class="settings-section-title">General</div>
          <div class="settings-row">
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
        </section>
        <PasteKeysList />
      </div>
      <div class="settings-version">Corvella v0.1.0</div>
    </div>
  );
}
