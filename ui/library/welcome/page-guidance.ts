// One Guidance per library page: the welcome screen, the sidebar card and the
// dialog sit in different parts of the page's tree and share it.
import { currentWindow, listen, routes } from '../../shared/bridge';
import { useStore } from '../../shared/state';
import { Guidance, type GuidanceState } from './guidance';

let instance: Guidance | null = null;

export function pageGuidance(): Guidance {
  if (instance) return instance;
  instance = new Guidance({
    readKey: (key) => {
      try {
        return localStorage.getItem(key);
      } catch {
        return null;
      }
    },
    writeKey: (key, value) => localStorage.setItem(key, value),
    checkAccessibility: routes.app.checkAccessibility,
    resizeWindow: (width, height) => currentWindow.setSize(width, height),
    onFocusChanged: (run) => listen<boolean>('focus-changed', (focused) => run(focused === true)),
  });
  // Checks at start and each time the window gains focus, for the life of the page.
  instance.start();
  return instance;
}

export function useGuidance(): [GuidanceState, Guidance] {
  const guidance = pageGuidance();
  return [useStore(guidance.store), guidance];
}
