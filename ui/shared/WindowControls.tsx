// The window's own buttons, drawn as the desktop's header bars draw them: in
// the order and on the side its gtk-decoration-layout sets, as round flat
// buttons with symbolic icons, reachable with Tab and worked with Enter or Space.
import { useEffect, useLayoutEffect, useState } from 'preact/hooks';
import {
  desktopLook,
  onDesktopLookChange,
  parseDecorationLayout,
  type ControlLayout,
  type WindowControl,
} from './desktop-look';

/**
 * Without the desktop's word (the test harness, a browser) the buttons most
 * Linux desktops show: all three, at the right.
 */
export const FALLBACK_LAYOUT = ':minimize,maximize,close';

const LABELS: Record<WindowControl, string> = { minimize: 'Minimize', maximize: 'Maximize', close: 'Close' };

// Each button's width and the gap between them, as the styles draw them;
// the pages keep this much room free at either side of their title areas.
const BUTTON_PX = 24;
const GAP_PX = 6;
const EDGE_PX = 10;

function currentLayout(): ControlLayout {
  return parseDecorationLayout(desktopLook()?.decorationLayout ?? FALLBACK_LAYOUT);
}

/** The buttons on each side, following the desktop's changes. */
export function useControlLayout(): ControlLayout {
  const [layout, setLayout] = useState(currentLayout);
  useEffect(() => onDesktopLookChange(() => setLayout(currentLayout())), []);
  return layout;
}

/** The room a row of buttons takes from the window's edge, none for no buttons. */
export function controlsWidth(count: number): number {
  return count === 0 ? 0 : EDGE_PX + count * BUTTON_PX + (count - 1) * GAP_PX;
}

function ControlIcon({ control }: { control: WindowControl }) {
  // 16 px symbolic icons, as the desktop's window-*-symbolic ones.
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" fill="none" stroke="currentColor" stroke-width="1.5"
      stroke-linecap="round" aria-hidden="true">
      {control === 'close' && <path d="M4.5 4.5l7 7M11.5 4.5l-7 7" />}
      {control === 'minimize' && <path d="M4.5 11h7" />}
      {control === 'maximize' && <rect x="4.25" y="4.25" width="7.5" height="7.5" rx="1" />}
    </svg>
  );
}

export interface WindowControlsProps {
  /** The class of each button ("library-window-btn"); the groups take "<prefix>-window-controls". */
  buttonClass: string;
  groupClass: string;
  /** What each button does; a button without an action is not drawn. */
  actions: Partial<Record<WindowControl, () => void>>;
}

export function WindowControls({ buttonClass, groupClass, actions }: WindowControlsProps) {
  const layout = useControlLayout();
  const shown = (side: WindowControl[]) => side.filter((control) => actions[control]);
  const start = shown(layout.start);
  const end = shown(layout.end);
  // The room the buttons take, for the title areas beside them.
  useLayoutEffect(() => {
    const root = document.documentElement.style;
    root.setProperty('--window-controls-start', `${controlsWidth(start.length)}px`);
    root.setProperty('--window-controls-end', `${controlsWidth(end.length)}px`);
  }, [start.length, end.length]);
  const group = (side: 'start' | 'end', controls: WindowControl[]) =>
    controls.length > 0 && (
      <div class={`${groupClass} ${side}`} data-side={side}>
        {controls.map((control) => (
          <button
            type="button"
            key={control}
            class={`${buttonClass} ${control}`}
            aria-label={LABELS[control]}
            title={LABELS[control]}
            onClick={actions[control]}
          >
            <ControlIcon control={control} />
          </button>
        ))}
      </div>
    );
  return (
    <>
      {group('start', start)}
      {group('end', end)}
    </>
  );
}
