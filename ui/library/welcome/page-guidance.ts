// One Guidance per library page: the welcome screen, the sidebar card and the
// dialog sit in different parts of the page's tree and share it.
import { currentWindow, routes } from '../../shared/bridge';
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
    setInterval: (run, ms) => window.setInterval(run, ms),
    clearInterval: (handle) => window.clearInterval(handle as number),
  });
  // Polls for the life of the page, also while the window is hidden.
  instance.start();
  return instance;
}

export function useGuidance(): [GuidanceState, Guidance] {
  const guidance = pageGuidance();
  return [useStore(guidance.store), guidance];
}
