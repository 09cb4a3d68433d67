import { describe, expect, it } from 'vitest';
import type { Prompt } from '../../ui/shared/store';
import {
  deleteCollectionBody, promptCountText, rowOf, sortPrompts, toastMessage, viewCount, withPinned, type SortKey,
} from '../../ui/library/logic';
import { initialTheme, toggledTheme } from '../../ui/library/theme';
import { rowOffsets, visibleRange, ROW_HEIGHT, ROW_WITH_SUBLABEL_HEIGHT } from '../../ui/library/rows';

const prompt = (id: number, fields: Partial<Prompt> = {}): Prompt => ({
  id,
  title: `p${id}`,
  body: '',
  created_at: '2026-01-01 00:00:00',
  updated_at: '2026-01-01 00:00:00',
  collection_id: null,
  last_copied_at: null,
  ...fields,
});

const ids = (prompts: readonly Prompt[]) => prompts.map((p) => p.id);

describe('sorting keeps the store order among equals', () => {
  // Store order is the input order; each case names the expected result.
  const cases: Array<[string, SortKey, Prompt[], number[]]> = [
    [
      'updated: later first, same second keeps store order',
      'updated',
      [
        prompt(1, { updated_at: '2026-01-01 10:00:00' }),
        prompt(2, { updated_at: '2026-01-02 09:00:00' }),
        prompt(3, { updated_at: '2026-01-01 10:00:00' }),
        prompt(4, { updated_at: '2025-12-31 23:59:59' }),
      ],
      [2, 1, 3, 4],
    ],
    [
      'copied: copied before never-copied, later copy first, never-copied keep order',
      'copied',
      [
        prompt(1),
        prompt(2, { last_copied_at: '2026-01-01 08:00:00' }),
        prompt(3),
        prompt(4, { last_copied_at: '2026-01-03 08:00:00' }),
        prompt(5, { last_copied_at: '2026-01-01 08:00:00' }),
      ],
      [4, 2, 5, 1, 3],
    ],
    [
      'title: empty titles first, then case-insensitive order, equal titles keep order',
      'title',
      [
        prompt(1, { title: 'banana' }),
        prompt(2, { title: 'Apple' }),
        prompt(3, { title: '' }),
        prompt(4, { title: 'apple' }),
        prompt(5, { title: '', body: 'Aardvark body' }),
        prompt(6, { title: 'Cherry' }),
      ],
      [3, 5, 2, 4, 1, 6],
    ],
  ];

  it.each(cases)('%s', (_name, key, input, expected) => {
    const before = ids(input);
    expect(ids(sortPrompts(input, key))).toEqual(expected);
    expect(ids(input)).toEqual(before);
  });

  it('title order uses the stored title, not the display title', () => {
    const sorted = sortPrompts([prompt(1, { title: 'zebra' }), prompt(2, { title: ' ', body: 'aaa' })], 'title');
    // " " is not empty: it sorts among titles, before letters.
    expect(ids(sorted)).toEqual([2, 1]);
  });
});

describe('texts', () => {
  it.each([
    [0, '0 prompts'],
    [1, '1 prompt'],
    [2, '2 prompts'],
    [11, '11 prompts'],
  ])('count %i reads "%s"', (n, text) => {
    expect(promptCountText(n)).toBe(text);
    expect(deleteCollectionBody(n)).toBe(`Deleting this collection will also delete ${text}.`);
  });

  it('the toast names the prompt in straight quotes', () => {
    expect(toastMessage('Prompt')).toBe('"Prompt" moved to Recently Deleted');
    expect(toastMessage('<b>x</b>')).toBe('"<b>x</b>" moved to Recently Deleted');
  });

  it.each([
    ['trash view', { showTrash: true, currentCollectionId: 7 }, 3],
    ['a collection', { showTrash: false, currentCollectionId: 7 }, 5],
    ['a collection without a count', { showTrash: false, currentCollectionId: 8 }, 0],
    ['all prompts', { showTrash: false, currentCollectionId: null }, 12],
    ['all prompts with a search', { showTrash: false, currentCollectionId: null, tagFilter: [], listedPrompts: [1] }, 12],
    ['a tag filter by what it lists', { showTrash: false, currentCollectionId: null, tagFilter: [4], listedPrompts: [1, 2] }, 2],
    ['a tag filter in a collection', { showTrash: false, currentCollectionId: 7, tagFilter: [4], listedPrompts: [] }, 0],
    ['the trash, which no tag filter applies to', { showTrash: true, currentCollectionId: null, tagFilter: [4], listedPrompts: [] }, 3],
  ])('the title bar counts the %s', (_name, view, expected) => {
    expect(viewCount({ ...view, allCount: 12, trashCount: 3, collectionCounts: new Map([[7, 5]]) })).toBe(expected);
  });
});

describe('theme', () => {
  it.each([
    [{ attribute: 'dark', stored: 'light', systemPrefersDark: false }, 'dark'],
    [{ attribute: null, stored: 'light', systemPrefersDark: true }, 'light'],
    [{ attribute: 'sepia', stored: 'dark', systemPrefersDark: false }, 'dark'],
    [{ attribute: null, stored: '', systemPrefersDark: true }, 'dark'],
    [{ attribute: null, stored: 'blue', systemPrefersDark: false }, 'light'],
  ] as const)('%o starts as %s', (environment, expected) => {
    expect(initialTheme(environment)).toBe(expected);
  });

  it('toggling turns light to dark and anything else to light', () => {
    expect([toggledTheme('light'), toggledTheme('dark'), toggledTheme('')]).toEqual(['dark', 'light', 'light']);
  });
});

describe('list geometry', () => {
  it('gives every row its place and draws only what is in sight', () => {
    const flags = Array.from({ length: 10_000 }, (_, i) => i % 3 === 0);
    const offsets = rowOffsets(flags);
    const withSub = flags.filter(Boolean).length;
    expect(offsets[10_000]).toBe(withSub * ROW_WITH_SUBLABEL_HEIGHT + (10_000 - withSub) * ROW_HEIGHT);
    const [start, end] = visibleRange(offsets, offsets[5000]!, 600, 2);
    expect(start).toBe(4998);
    expect(end - start).toBeLessThan(30);
    expect(offsets[end]!).toBeGreaterThanOrEqual(offsets[5000]! + 600);
    expect(visibleRange(rowOffsets([]), 0, 600, 2)).toEqual([0, 0]);
  });
});

describe('the prompt being edited stays listed', () => {
  const at = (id: number, updated_at: string) => prompt(id, { updated_at });
  const listed = [at(5, '2026-01-03 00:00:00'), at(4, '2026-01-02 00:00:00'), at(2, '2026-01-02 00:00:00'), at(1, '2026-01-01 00:00:00')];
  it.each([
    ['newest: first', at(9, '2026-01-04 00:00:00'), [9, 5, 4, 2, 1]],
    ['a tie in time: by id, as the store lists it', at(3, '2026-01-02 00:00:00'), [5, 4, 3, 2, 1]],
    ['oldest: last', at(9, '2025-01-01 00:00:00'), [5, 4, 2, 1, 9]],
    ['listed already: the list as it is', at(4, '2026-01-09 00:00:00'), [5, 4, 2, 1]],
  ] as const)('%s', (_name, pinned, expected) => {
    expect(ids(withPinned(listed, pinned))).toEqual(expected);
  });

  it('into an empty list, and none pinned leaves the list alone', () => {
    expect(ids(withPinned([], at(7, '2026-01-01 00:00:00')))).toEqual([7]);
    expect(withPinned(listed, null)).toBe(listed);
  });

  it('a whole prompt as a row: the first line of a blank-titled body stands in for the title', () => {
    expect(rowOf(prompt(1, { title: '  ', body: '\n  first line\nsecond' })).head).toBe('first line');
    expect(rowOf(prompt(1, { title: 'Named', body: 'text' })).head).toBe('');
    expect('body' in rowOf(prompt(1, { title: 'Named', body: 'text' }))).toBe(false);
  });
});
