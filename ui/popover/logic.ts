// Rules of the menu-bar popover that need no browser.
import type { Collection } from '../shared/store';

export const PREVIEW_LINES = 3;
export const COPIED_TICK_MS = 2_000;
export const ALL_PROMPTS = 'All Prompts';

/** The first lines of the trimmed body, as typed; a CR before a LF belongs to the break. */
export function previewText(body: string): string {
  const trimmed = body.trim();
  if (trimmed === '') return '';
  return trimmed.split(/\r?\n/).slice(0, PREVIEW_LINES).join('\n');
}

/** The header's title: the chosen collection's name, else "All Prompts". */
export function headerTitle(collections: readonly Collection[], chosen: number | null): string {
  if (chosen === null) return ALL_PROMPTS;
  return collections.find((c) => c.id === chosen)?.name ?? ALL_PROMPTS;
}

export interface Timers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

/**
 * Which row shows the copied tick. The wait restarts only when the tick moves
 * to another row: copying the same row again must not extend it.
 */
export class CopiedTick {
  private current: number | null = null;
  private timer: unknown = null;

  constructor(
    private readonly timers: Timers,
    private readonly onChange: (id: number | null) => void,
  ) {}

  get value(): number | null {
    return this.current;
  }

  copied(id: number): void {
    if (id === this.current) return;
    this.current = id;
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      this.current = null;
      this.onChange(null);
    }, COPIED_TICK_MS);
    this.onChange(id);
  }

  dispose(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
  }
}
