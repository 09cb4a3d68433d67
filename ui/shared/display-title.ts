// The title a prompt is shown under in every list: its own title when that is
// more than white space, else the first line of its body (at most 60 UTF-16
// units, "…" when cut), else "Untitled".

export const DISPLAY_TITLE_LIMIT = 60;

export function displayTitle(prompt: { title: string; body: string }): string {
  if (prompt.title.trim() !== '') return prompt.title;
  const body = prompt.body.trim();
  if (body === '') return 'Untitled';
  const breakAt = body.indexOf('\n');
  // A carriage return before the line feed belongs to the break; trim drops it.
  const line = (breakAt < 0 ? body : body.slice(0, breakAt)).trim();
  if (line.length > DISPLAY_TITLE_LIMIT) return line.slice(0, DISPLAY_TITLE_LIMIT) + '…';
  return line;
}
