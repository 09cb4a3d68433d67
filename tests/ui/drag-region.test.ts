import { describe, expect, it, vi } from 'vitest';
import { dragRegion } from '../../ui/shared/drag-region';

function setup() {
  const win = { startDragging: vi.fn(async () => null), toggleMaximize: vi.fn(async () => null) };
  const region = {};
  const child = {};
  const press = (init: { button?: number; detail?: number; target?: object }) => {
    const event = {
      button: init.button ?? 0,
      detail: init.detail ?? 1,
      target: (init.target ?? region) as EventTarget,
      currentTarget: region as EventTarget,
      preventDefault: vi.fn(),
    };
    dragRegion(win).onMouseDown(event);
    return event;
  };
  return { win, press, child };
}

describe('drag regions', () => {
  it.each([
    ['a left press on the background drags', { detail: 1 }, 1, 0, true],
    ['a second press toggles maximise', { detail: 2 }, 0, 1, true],
    ['a third press does neither', { detail: 3 }, 0, 0, true],
    ['a right press is left alone', { button: 2 }, 0, 0, false],
  ] as const)('%s', (_name, init, drags, toggles, prevented) => {
    const { win, press } = setup();
    const event = press(init);
    expect(win.startDragging).toHaveBeenCalledTimes(drags);
    expect(win.toggleMaximize).toHaveBeenCalledTimes(toggles);
    expect(event.preventDefault).toHaveBeenCalledTimes(prevented ? 1 : 0);
  });

  it('leaves presses on controls inside the region alone', () => {
    const { win, press, child } = setup();
    const event = press({ target: child });
    expect(win.startDragging).toHaveBeenCalledTimes(0);
    expect(event.preventDefault).toHaveBeenCalledTimes(0);
  });

  it('logs a refused drag instead of throwing', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const win = { startDragging: vi.fn(async () => Promise.reject(new Error('no press'))), toggleMaximize: vi.fn() };
    const region = {} as EventTarget;
    dragRegion(win).onMouseDown({ button: 0, detail: 1, target: region, currentTarget: region, preventDefault() {} });
    await vi.waitFor(() => expect(error).toHaveBeenCalled());
    error.mockRestore();
  });
});
