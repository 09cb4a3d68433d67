// Pure rules of the library page, kept free of the DOM and the bridge so they
// can be checked on their own.
import type { Prompt, PromptRow } from '../shared/store';

/** What sorting reads of a prompt. */
type Sortable = Pick<PromptRow, 'title' | 'updated_at' | 'last_copied_at'>;

export type SortKey = 'relevance' | 'updated' | 'copied' | 'title';

/** The sorts the menu offers; "Relevance" only while searching. */
export const SORT_OPTIONS: ReadonlyArray<{ key: SortKey; label: string; searching?: true }> = [
  { key: 'relevance', label: 'Relevance', searching: true },
  { key: 'updated', label: 'Last updated' },
  { key: 'copied', label: 'Last copied' },
  { key: 'title', label: 'Title' },
];

// The store writes every time stamp as "YYYY-MM-DD HH:MM:SS" in UTC, so text
// order is time order.
const later = (a: string, b: string) => (a < b ? 1 : a > b ? -1 : 0);

const collator = new Intl.Collator();

const compareBy: Record<SortKey, (a: Sortable, b: Sortable) => number> = {
  // The store's ranking: kept as listed.
  relevance: () => 0,
  updated: (a, b) => later(a.updated_at, b.updated_at),
  copied: (a, b) => {
    if (a.last_copied_at === null) return b.last_copied_at === null ? 0 : 1;
    if (b.last_copied_at === null) return -1;
    return later(a.last_copied_at, b.last_copied_at);
  },
  title: (a, b) => {
    const x = (a.title ?? '').toLowerCase();
    const y = (b.title ?? '').toLowerCase();
    if (x === '' || y === '') return x === y ? 0 : x === '' ? -1 : 1;
    return collator.compare(x, y);
  },
};

/** A sorted copy; prompts that compare equal keep the store's order (Array.prototype.sort is stable). */
export function sortPrompts<T extends Sortable>(prompts: readonly T[], key: SortKey, storeOrder = false): readonly T[] {
  // The store lists live prompts last updated first, or by relevance, already.
  if ((storeOrder && key === 'updated') || key === 'relevance') return prompts;
  return prompts.slice().sort(compareBy[key]);
}

/** "0 prompts", "1 prompt", "2 prompts". */
export function promptCountText(n: number): string {
  return `${n} prompt${n === 1 ? '' : 's'}`;
}

export interface CountSource {
  showTrash: boolean;
  currentCollectionId: number | null;
  allCount: number;
  trashCount: number;
  collectionCounts: ReadonlyMap<number, number>;
  tagFilter?: readonly number[];
  listedPrompts?: readonly unknown[];
}

/**
 * The number the title bar shows for the current view. A tag filter, which
 * is out of sight once its pop-up closes, makes it the number listed, so the
 * count never claims more than the list shows; the search (in sight in its
 * field) does not change it.
 */
export function viewCount(s: CountSource): number {
  if (s.showTrash) return s.trashCount;
  if (s.tagFilter && s.tagFilter.length > 0 && s.listedPrompts) return s.listedPrompts.length;
  if (s.currentCollectionId !== null) return s.collectionCounts.get(s.currentCollectionId) ?? 0;
  return s.allCount;
}

export function deleteCollectionBody(count: number): string {
  return `Deleting this collection will also delete ${promptCountText(count)}.`;
}

export const TOAST_WHAT = ' moved to Recently Deleted';

export function toastMessage(label: string): string {
  return `"${label}"${TOAST_WHAT}`;
}

/** A whole prompt as a list row: the first line of its body stands in for a blank title. */
export function rowOf(prompt: Prompt): PromptRow {
  const { body, ...rest } = prompt;
  const lineEnd = body.trimStart().indexOf('\n');
  return { ...rest, head: prompt.title.trim() === '' ? body.trimStart().slice(0, lineEnd < 0 ? undefined : lineEnd) : '' };
}

/**
 * The listed rows with the prompt being edited among them, where the store
 * would list it (last updated first, the higher id first on a tie): typing
 * may take it out of the view (a title that no longer matches the search),
 * and it stays in sight until the user leaves it.
 */
export function withPinned<T extends Pick<PromptRow, 'id' | 'updated_at'>>(listed: readonly T[], pinned: T | null): readonly T[] {
  if (pinned === null || listed.some((p) => p.id === pinned.id)) return listed;
  const before = (p: T) => p.updated_at > pinned.updated_at || (p.updated_at === pinned.updated_at && p.id > pinned.id);
  const at = listed.findIndex((p) => !before(p));
  return at < 0 ? [...listed, pinned] : [...listed.slice(0, at), pinned, ...listed.slice(at)];
}
