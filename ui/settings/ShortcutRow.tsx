// The settings row of the panel's global shortcut: what it is, whether
// another program holds it, and recording another.
import { useEffect, useRef } from 'preact/hooks';
import { routes } from '../shared/bridge';
import { errorText } from '../shared/failure';
import { useLocalStore } from '../shared/state';
import type { GlobalShortcut } from '../shared/types';
import { gnomeBindingLabel, gnomeOffer, isSuperKey, recordStep } from './shortcut-keys';

interface ShortcutState {
  current: GlobalShortcut | null;
  recording: boolean;
  busy: boolean;
  /** The refusal of the last attempt (the shell's or the recorder's). */
  refusal: string;
}

export function ShortcutRow() {
  const [{ current, recording, busy, refusal }, row] = useLocalStore<ShortcutState>(() => ({
    current: null,
    recording: false,
    busy: false,
    refusal: '',
  }));
  const superHeld = useRef(false);

  useEffect(() => {
    routes.app
      .getShortcut()
      .then((current) => row.set({ current }))
      .catch((error) => row.set({ refusal: errorText(error) }));
  }, []);

  const choose = async (name: string) => {
    row.set({ recording: false, busy: true });
    try {
      row.set({ current: await routes.app.setShortcut(name), refusal: '' });
    } catch (error) {
      row.set({ refusal: errorText(error) });
    } finally {
      row.set({ busy: false });
    }
  };

  const gnome = async (action: 'set' | 'remove') => {
    row.set({ busy: true });
    try {
      const next = action === 'set' ? await routes.app.setDesktopShortcut() : await routes.app.removeDesktopShortcut();
      row.set({ current: next, refusal: '' });
    } catch (error) {
      row.set({ refusal: errorText(error) });
    } finally {
      row.set({ busy: false });
    }
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (!recording) return;
    event.preventDefault();
    event.stopPropagation();
    if (isSuperKey(event.code)) superHeld.current = true;
    const step = recordStep(event, superHeld.current);
    if (step.kind === 'cancel') row.set({ recording: false, refusal: '' });
    else if (step.kind === 'refused') row.set({ refusal: step.reason });
    else if (step.kind === 'shortcut') void choose(step.name);
  };
  const onKeyUp = (event: KeyboardEvent) => {
    if (isSuperKey(event.code)) superHeld.current = false;
  };

  const problem = current?.problem ?? null;
  const offer = gnomeOffer(current);
  return (
    <div class="settings-shortcut">
      <div class="settings-row">
        <div class="settings-row-label">
          <div class="settings-row-title">Quick-search shortcut</div>
          <div class="settings-row-subtitle">Opens the panel from any application</div>
        </div>
        <button type="button" class={`settings-shortcut-key${recording ? ' recording' : ''}`}
          aria-label="Record a new shortcut" disabled={busy || !current}
          onClick={() => {
            superHeld.current = false;
            row.set({ recording: !recording, refusal: '' });
          }}
          onKeyDown={onKeyDown} onKeyUp={onKeyUp}
          onBlur={() => row.set({ recording: false })}>
          {recording ? 'Press the new shortcut…' : (current?.label ?? '…')}
        </button>
      </div>
      {current?.path === 'portal' && (
        <div class="settings-shortcut-path">
          Delivered by the desktop's global shortcuts{current.trigger ? ` (${current.trigger})` : ''}; change the key in
          the desktop's keyboard settings.
        </div>
      )}
      {offer === 'offer' && current && (
        <div class="settings-shortcut-path settings-shortcut-gnome">
          <button type="button" class="settings-paste-add-btn" disabled={busy} onClick={() => void gnome('set')}>
            Set up {current.label} in GNOME
          </button>
          <span>GNOME's keyboard settings then run <code>corvella --toggle-panel</code> on it.</span>
        </div>
      )}
      {offer === 'set' && current?.desktop?.binding && (
        <div class="settings-shortcut-path settings-shortcut-gnome" role="status">
          <span>
            GNOME runs the panel on {gnomeBindingLabel(current.desktop.binding)} (its custom shortcut "Corvella quick
            search").
          </span>
          <button type="button" class="settings-paste-add-btn" disabled={busy} onClick={() => void gnome('remove')}>
            Remove from GNOME
          </button>
        </div>
      )}
      {offer === 'unavailable' && current?.desktop?.problem && (
        <div class="settings-shortcut-path" role="status">{current.desktop.problem}</div>
      )}
      {current?.path === 'none' && offer !== 'set' && offer !== 'offer' && (
        <div class="settings-shortcut-path settings-shortcut-none" role="status">
          This desktop offers Corvella no global shortcut{current.pathProblem ? ` (${current.pathProblem})` : ''}. In
          the desktop's keyboard settings, add a custom shortcut that runs <code>corvella --toggle-panel</code>.
        </div>
      )}
      {problem && current?.path !== 'portal' && (
        <div class="settings-shortcut-problem" role="alert">{problem}. Record another shortcut.</div>
      )}
      {refusal && <div class="settings-shortcut-problem" role="alert">{refusal}</div>}
    </div>
  );
}
