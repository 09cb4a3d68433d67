// Escape closes what is open. The listener is attached before the browser
// paints, so a key pressed the moment a pop-up appears already reaches it.
import { useLayoutEffect, useRef } from 'preact/hooks';

export function useEscape(open: boolean, close: () => void): void {
  const latest = useRef(close);
  latest.current = close;
  useLayoutEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      latest.current();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [open]);
}
