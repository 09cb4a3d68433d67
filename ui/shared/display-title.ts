// The title a prompt is shown under in every list: its own title when that is
// more than white space, else the first line of its body (at most 60 UTF-16
// units, "…" when cut), else "Untitled".

export const DISPLAY_TITLE_LIMIT = 60;

/** A full prompt, or a list row whose `head` is the part of the body a title can come from. */
export type Titled = { title: string; body: string } | { title: string; head: string };

export function displayTitle(prompt: Titled): string {
  if (prompt.title.trim() !== '') return prompt.title;
  const body = ('body' in prompt ? prompt.body : prompt.head).trim();
  if (body === '') return 'Untitled';
  const breakAt = body.indexOf('\n');
  // A carriage return before the line feed belongs to the break; trim drops it.
  const line = (breakAt < 0 ? body : body.slice(0, breakAt)).trim();
  if (line.length > DISPLAY_TITLE_LIMIT) return line.slice(0, DISPLAY_TITLE_LIMIT) + '…';
  return line;
}
