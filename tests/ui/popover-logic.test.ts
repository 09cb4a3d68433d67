import { describe, expect, test } from 'vitest';
import { COPIED_TICK_MS, CopiedTick, headerTitle, previewText } from '../../ui/popover/logic';

describe('popover preview', () => {
  test.each([
    ['five lines show the first three', 'one\ntwo\nthree\nfour\nfive', 'one\ntwo\nthree'],
    ['blank lines only show nothing', '  \n\n \t\n', ''],
    ['Windows line endings leave no carriage return', 'a\r\nb\r\nc\r\nd', 'a\nb\nc'],
    ['outer white space is trimmed, inner kept', '\n\n   indented\n  two  \n', 'indented\n  two'],
    ['a lone carriage return is no break', 'a\rb\nc', 'a\rb\nc'],
    ['blank lines inside count as lines', 'a\n\n\nb', 'a\n\n'],
  ])('%s', (_, body, expected) => {
    expect(previewText(body)).toBe(expected);
  });
});

describe('popover header title', () => {
  const collections = [{ id: 4, name: 'Work', created_at: '2026-01-01 00:00:00' }];
  test.each([
    [null, 'All Prompts'],
    [4, 'Work'],
    [9, 'All Prompts'],
  ])('chosen %s shows %s', (chosen, expected) => {
    expect(headerTitle(collections, chosen)).toBe(expected);
  });
});

/** A clock whose timers run only when the test moves time on. */
function fakeTimers() {
  let now = 0;
  let next = 1;
  const pending = new Map<number, { at: number; run: () => void }>();
  return {
    setTimeout(run: () => void, ms: number) {
      pending.set(next, { at: now + ms, run });
      return next++;
    },
    clearTimeout(handle: unknown) {
      pending.delete(handle as number);
    },
    advance(ms: number) {
      now += ms;
      for (const [handle, timer] of [...pending].sort((a, b) => a[1].at - b[1].at)) {
        if (timer.at <= now) {
          pending.delete(handle);
          timer.run();
        }
      }
    },
  };
}

describe('copied tick', () => {
  test.each([
    {
      name: 'another row moves the tick and restarts the wait',
      copies: [[0, 1], [1000, 2]],
      // [time, expected tick]
      checks: [[999, 1], [1000, 2], [1000 + COPIED_TICK_MS - 1, 2], [1000 + COPIED_TICK_MS, null]],
    },
    {
      name: 'the same row again does not extend it',
      copies: [[0, 1], [1000, 1]],
      checks: [[1000, 1], [COPIED_TICK_MS - 1, 1], [COPIED_TICK_MS, null]],
    },
    {
      name: 'a row copied after its tick ended ticks again',
      copies: [[0, 1], [COPIED_TICK_MS + 500, 1]],
      checks: [[COPIED_TICK_MS, null], [COPIED_TICK_MS + 500, 1], [2 * COPIED_TICK_MS + 500, null]],
    },
  ])('$name', ({ copies, checks }) => {
    const timers = fakeTimers();
    const seen: (number | null)[] = [];
    const tick = new CopiedTick(timers, (id) => seen.push(id));
    const events = [
      ...copies.map(([at, id]) => ({ at: at!, run: () => tick.copied(id!) })),
      ...checks.map(([at, want]) => ({ at: at!, run: () => expect(tick.value, `at ${at} ms`).toBe(want) })),
    ].sort((a, b) => a.at - b.at);
    let clock = 0;
    for (const event of events) {
      timers.advance(event.at - clock);
      clock = event.at;
      event.run();
    }
    expect(seen.at(-1)).toBe(tick.value);
  });
});
