// Window-drag regions: a left press on the region's own background moves the
// window (without taking the keyboard focus), a double press there toggles
// maximise. Presses on anything inside the region keep their own behaviour.
import { logFailure } from './failure-log';

export interface DraggableWindow {
  startDragging(): Promise<unknown>;
  toggleMaximize(): Promise<unknown>;
}

interface PressEvent {
  button: number;
  detail: number;
  target: EventTarget | null;
  currentTarget: EventTarget | null;
  preventDefault(): void;
}


/** Props for an element that is a drag region of the given window. */
export function dragRegion(win: DraggableWindow) {
  return {
    onMouseDown(event: PressEvent) {
      if (event.button !== 0 || event.target !== event.currentTarget) return;
      // Keeps the focus where it was; the move itself happens natively.
      event.preventDefault();
      // The window manager holds the pointer while it moves the window, so the
      // page never sees a dblclick: the second press decides.
      if (event.detail === 2) {
        win.toggleMaximize().catch(logFailure('Toggling maximise'));
      } else if (event.detail < 2) {
        win.startDragging().catch(logFailure('Starting a window drag'));
      }
    },
  };
}
