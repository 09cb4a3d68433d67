import { describe, expect, it } from 'vitest';
import { changeSummary, wordChanges } from '../../ui/library/history-diff';

describe('word changes between a version and the text now', () => {
  it.each([
    ['same text', 'a b c', 'a b c', 0, 0, 'Same words'],
    ['one word swapped', 'thanks for the quick reply', 'thanks for the detailed reply', 1, 1, '1 word added, 1 removed'],
    ['words added only', 'short', 'short and sweet', 2, 0, '2 words added'],
    ['words removed only', 'short and sweet', 'short', 0, 2, '2 words removed'],
    ['white space only', 'a  b', 'a b', 0, 0, 'Same words'],
  ])('%s', (_name, older, newer, added, removed, summary) => {
    const changes = wordChanges(older, newer);
    expect([changes.added, changes.removed]).toEqual([added, removed]);
    expect(changeSummary(changes)).toBe(summary);
  });

  it('keeps every character: the older text without the added parts, the newer without the removed', () => {
    const older = 'Dear team,\nthanks for the quick reply.';
    const newer = 'Dear team,\nmany thanks for the detailed answer.';
    const { parts } = wordChanges(older, newer);
    expect(parts.filter((p) => p.kind !== 'added').map((p) => p.text).join('')).toBe(older);
    expect(parts.filter((p) => p.kind !== 'removed').map((p) => p.text).join('')).toBe(newer);
  });
});
