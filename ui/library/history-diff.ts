// What changed between a version and the text now, word by word.
import { diffWords } from 'diff';

export type ChangeKind = 'same' | 'added' | 'removed';

export interface ChangePart {
  kind: ChangeKind;
  text: string;
}

export interface WordChanges {
  parts: ChangePart[];
  /** Words in the newer text only. */
  added: number;
  /** Words in the older text only. */
  removed: number;
}

const words = (text: string) => text.split(/\s+/).filter((word) => word !== '').length;

/** The older text turned into the newer one: the words kept, added and removed, in reading order. */
export function wordChanges(older: string, newer: string): WordChanges {
  const changes: WordChanges = { parts: [], added: 0, removed: 0 };
  for (const change of diffWords(older, newer)) {
    const kind: ChangeKind = change.added ? 'added' : change.removed ? 'removed' : 'same';
    if (kind === 'added') changes.added += words(change.value);
    if (kind === 'removed') changes.removed += words(change.value);
    changes.parts.push({ kind, text: change.value });
  }
  return changes;
}

/** "3 words added, 1 removed", "no change in words" (white space only), "title only". */
export function changeSummary(changes: WordChanges): string {
  const { added, removed } = changes;
  if (added === 0 && removed === 0) return 'Same words';
  const plural = (count: number) => (count === 1 ? 'word' : 'words');
  if (removed === 0) return `${added} ${plural(added)} added`;
  if (added === 0) return `${removed} ${plural(removed)} removed`;
  return `${added} ${plural(added)} added, ${removed} removed`;
}
