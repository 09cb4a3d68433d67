import { describe, expect, it } from 'vitest';
import { parseDecorationLayout } from '../../ui/shared/desktop-look';

describe('the desktop\'s window button layout', () => {
  it.each([
    ['appmenu:close', [], ['close']],
    [':minimize,maximize,close', [], ['minimize', 'maximize', 'close']],
    ['close,minimize,maximize:', ['close', 'minimize', 'maximize'], []],
    ['close:maximize', ['close'], ['maximize']],
    ['menu:minimize,spacer,close', [], ['minimize', 'close']],
    ['icon, close : minimize', ['close'], ['minimize']],
    ['close,close:close,minimize', ['close'], ['minimize']],
    ['close,maximize', ['close', 'maximize'], []],
    ['', [], []],
    [':', [], []],
    ['appmenu:close:minimize', [], ['close']],
  ] as const)('%j: left %j, right %j', (layout, start, end) => {
    expect(parseDecorationLayout(layout)).toEqual({ start, end });
  });
});
