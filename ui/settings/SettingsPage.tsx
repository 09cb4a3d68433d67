// The settings window: its own title bar and the launch-at-login switch.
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
      </div>
      <div class="settings-version">Corvella v0.1.0</div>
    </div>
  );
}
