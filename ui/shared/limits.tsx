// The store's limits on a prompt's title and body (store/limits.h), in UTF-8
// bytes as stored, and how the editor speaks of them.

export const MAX_TITLE_BYTES = 4 * 1024;
export const MAX_BODY_BYTES = 4 * 1024 * 1024;
/** From this share of a limit on, the editor shows how much is used. */
export const NEAR_LIMIT = 0.9;

export type SizedField = 'title' | 'body';

const limitOf = (field: SizedField) => (field === 'title' ? MAX_TITLE_BYTES : MAX_BODY_BYTES);

const encoder = new TextEncoder();

/** Bytes of UTF-8 the text takes (a lone surrogate counts as U+FFFD, three bytes). */
export function utf8Length(text: string): number {
  // Native encoding: a few milliseconds for megabytes, where a loop in script takes hundreds.
  return encoder.encode(text).byteLength;
}

/** "812 bytes", "3.9 KiB", "4 MiB". */
export function formatSize(bytes: number): string {
  const unit = (size: number, name: string) => `${Number.isInteger(size) ? size : size.toFixed(1)} ${name}`;
  if (bytes < 1024) return `${bytes} bytes`;
  if (bytes < 1024 * 1024) return unit(Math.floor((bytes / 1024) * 10) / 10, 'KiB');
  return unit(Math.floor((bytes / (1024 * 1024)) * 10) / 10, 'MiB');
}

/** The store's own refusal, word for word; null within the limit. */
export function sizeRefusal(field: SizedField, text: string): string | null {
  const limit = limitOf(field);
  // Each UTF-16 unit is at most three bytes: most texts need no counting.
  if (text.length * 3 <= limit) return null;
  const bytes = utf8Length(text);
  if (bytes <= limit) return null;
  return `The ${field} is too long: ${bytes} bytes; the limit is ${formatSize(limit)} (${limit} bytes).`;
}

/** What the editor shows under a field near or over its limit; null well within it. */
export function sizeNote(field: SizedField, text: string): { text: string; over: boolean } | null {
  const limit = limitOf(field);
  if (text.length * 3 < limit * NEAR_LIMIT) return null;
  const bytes = utf8Length(text);
  if (bytes < limit * NEAR_LIMIT) return null;
  const name = field === 'title' ? 'Title' : 'Body';
  if (bytes > limit) return { text: `${name} too long: ${bytes} bytes; the limit is ${formatSize(limit)}. It cannot be saved.`, over: true };
  return { text: `${name}: ${formatSize(bytes)} of at most ${formatSize(limit)}.`, over: false };
}

/** The notes for a form's title and body, shown together above the body. */
export function SizeNotes({ title, body }: { title: string; body: string }) {
  const notes = [sizeNote('title', title), sizeNote('body', body)].filter((note) => note !== null);
  if (notes.length === 0) return null;
  return (
    <div class="size-notes" aria-live="polite">
      {notes.map((note) => (
        <div key={note.text} class={`size-note${note.over ? ' over' : ''}`}>
          {note.text}
        </div>
      ))}
    </div>
  );
}
