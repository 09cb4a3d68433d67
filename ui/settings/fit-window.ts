// The settings window takes the height its content needs, at whatever size
// the desktop's font gives the text: measured again whenever a part of the
// page changes size or is added. The window stays inside the work area (the
// app fits it there); what does not fit then scrolls.
import { logFailure } from '../shared/failure-log';

export const SETTINGS_WIDTH = 480;

/** The height the page needs: its title bar, the whole of its content, its footer and border. */
export function neededHeight(root: HTMLElement): number {
  const content = root.querySelector<HTMLElement>('.settings-content');
  if (!content) return root.scrollHeight;
  // The content's own height, not its box's: the box fills the window, so a
  // window taller than the content would never shrink back.
  const style = getComputedStyle(content);
  let inner = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
  for (const part of content.children) {
    const partStyle = getComputedStyle(part);
    inner += part.getBoundingClientRect().height + parseFloat(partStyle.marginTop) + parseFloat(partStyle.marginBottom);
  }
  return Math.ceil(root.offsetHeight - content.clientHeight + inner);
}

/** Fits the window to `root` now and after every change; answers a function that stops it. */
export function fitWindowToContent(
  root: HTMLElement,
  setSize: (width: number, height: number) => Promise<unknown>,
): () => void {
  let asked = 0;
  const fit = () => {
    const height = neededHeight(root);
    if (Math.abs(height - asked) < 2) return;
    asked = height;
    setSize(SETTINGS_WIDTH, height).catch(logFailure('Fitting the settings window to its content'));
  };
  const sizes = new ResizeObserver(fit);
  const watchAll = () => {
    sizes.disconnect();
    for (const part of root.querySelectorAll('.settings-titlebar, .settings-content > *, .settings-version')) {
      sizes.observe(part);
    }
    fit();
  };
  const parts = new MutationObserver(watchAll);
  parts.observe(root, { childList: true, subtree: true });
  watchAll();
  return () => {
    sizes.disconnect();
    parts.disconnect();
  };
}
