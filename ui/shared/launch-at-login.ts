// The launch-at-login switch shown by the welcome card and the settings
// window: it shows what the shell reports, and only an answer moves it.
import { useEffect } from 'preact/hooks';
import { routes } from './bridge';
import { logFailure } from './failure';
import { useLocalStore } from './state';

export interface LaunchAtLogin {
  enabled: boolean;
  /** Until the shell first answers. */
  busy: boolean;
}

export function useLaunchAtLogin(): [LaunchAtLogin, () => Promise<void>] {
  const [state, store] = useLocalStore<LaunchAtLogin>(() => ({ enabled: false, busy: true }));
  useEffect(() => {
    routes.app
      .getAutostart()
      .then((enabled) => store.set({ enabled: enabled === true }))
      .catch(logFailure('Reading launch at login'))
      .finally(() => store.set({ busy: false }));
  }, []);
  const flip = async () => {
    const next = !store.get().enabled;
    try {
      await routes.app.setAutostart(next);
      store.set({ enabled: next });
    } catch (error) {
      logFailure('Setting launch at login')(error);
    }
  };
  return [state, flip];
}
