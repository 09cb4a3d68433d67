// One Guidance per library page: the welcome screen, the sidebar card and the
// dialog sit in different parts of the page's tree and share it.
import { useEffect, useState } from 'preact/hooks';
import { currentWindow, invoke } from '../../shared/bridge';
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
    checkAccessibility: () => invoke<boolean>('check_accessibility'),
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
  const [state, setState] = useState(guidance.s);
  useEffect(() => {
    setState(guidance.s);
    return guidance.subscribe(() => setState(guidance.s));
  }, [guidance]);
  return [state, guidance];
}
