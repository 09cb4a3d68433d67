// Text with the stretches a search matched drawn as <mark>. The text stays
// text: Preact escapes it, so nothing in a prompt is ever read as markup.

/** Ranges are [start, end) in UTF-16 units, in order; any outside the text are left out. */
export function markedParts(text: string, marks: readonly (readonly [number, number])[] | undefined): { text: string; marked: boolean }[] {
  const parts: { text: string; marked: boolean }[] = [];
  let at = 0;
  for (const [start, end] of marks ?? []) {
    if (start < at || end > text.length || end <= start) continue;
    if (start > at) parts.push({ text: text.slice(at, start), marked: false });
    parts.push({ text: text.slice(start, end), marked: true });
    at = end;
  }
  if (at < text.length) parts.push({ text: text.slice(at), marked: false });
  return parts;
}

export function Marked({ text, marks }: { text: string; marks?: readonly (readonly [number, number])[] | undefined }) {
  return (
    <>
      {markedParts(text, marks).map((part, index) => (part.marked ? <mark key={index}>{part.text}</mark> : part.text))}
    </>
  );
}
