import { describe, expect, it } from 'vitest';
import { markedParts } from '../../ui/shared/marked';

describe('marked text', () => {
  it.each([
    ['nothing marked', 'Code review', [], [['Code review', false]]],
    ['a start and a middle', 'Follow-up', [[0, 1], [2, 4]], [['F', true], ['o', false], ['ll', true], ['ow-up', false]]],
    ['the end', 'Café', [[2, 4]], [['Ca', false], ['fé', true]]],
    ['ranges out of order or outside the text are left out', 'abc', [[1, 2], [0, 1], [2, 9]], [['a', false], ['b', true], ['c', false]]],
    ['markup stays text', '<b>x</b>', [[3, 4]], [['<b>', false], ['x', true], ['</b>', false]]],
  ] as const)('%s', (_name, text, marks, expected) => {
    expect(markedParts(text, marks as unknown as [number, number][]).map((p) => [p.text, p.marked])).toEqual(expected);
  });
});
