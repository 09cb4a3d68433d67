// Where the placeholders of a body are, read as the shell's engine reads them,
// only to highlight them while the user types: filling is the engine's alone.
/** Where a placeholder, or an escaped "{{{{", sits in a body (UTF-16 offsets, end excluded). */
export interface PlaceholderSpan {
  start: number;
  end: number;
  kind: 'placeholder' | 'escape';
}

const BUILTINS: Record<string, boolean> = { clipboard: false, date: true, time: true, datetime: true, cursor: false };
// The engine leaves a longer date format as typed.
const MAX_FORMAT_BYTES = 256;
const utf8 = new TextEncoder();

function isPlaceholder(inside: string): boolean {
  const colon = inside.indexOf(':');
  const name = (colon < 0 ? inside : inside.slice(0, colon)).replace(/^ +| +$/g, '');
  if (name === '' || !/^[A-Za-z0-9_.\-\u0080-\uFFFF]+$/.test(name)) return false;
  const takesArgument = BUILTINS[name];
  if (takesArgument === undefined) return true;
  if (colon < 0) return true;
  return takesArgument && utf8.encode(inside.slice(colon + 1)).length <= MAX_FORMAT_BYTES;
}

/** The same reading as the engine's: "{{" to the first "}}" on its line; anything else is text. */
export function placeholderSpans(body: string): PlaceholderSpan[] {
  const spans: PlaceholderSpan[] = [];
  let at = 0;
  for (;;) {
    const open = body.indexOf('{{', at);
    if (open < 0) return spans;
    if (body.startsWith('{{{{', open)) {
      spans.push({ start: open, end: open + 4, kind: 'escape' });
      at = open + 4;
      continue;
    }
    const inside = open + 2;
    const close = body.indexOf('}}', inside);
    const content = close < 0 ? '' : body.slice(inside, close);
    if (close >= 0 && !content.includes('\n') && !content.includes('{{') && isPlaceholder(content)) {
      spans.push({ start: open, end: close + 2, kind: 'placeholder' });
      at = close + 2;
    } else {
      at = inside;
    }
  }
}
