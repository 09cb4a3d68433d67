// Where the placeholders of a body are, read as the shell's engine reads them
// (its grammar is the header comment of placeholders/template.h), only to
// highlight them while the user types: filling is the engine's alone.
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
/** A letter (ASCII, or any character beyond ASCII), then letters, digits, "_" and "-". */
const NAME = /^[A-Za-z\u0080-\uFFFF][A-Za-z0-9_\-\u0080-\uFFFF]*$/;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const LINE_FEED = 0x0a;

function isPlaceholder(inside: string): boolean {
  const colon = inside.indexOf(':');
  const name = colon < 0 ? inside : inside.slice(0, colon);
  if (!NAME.test(name)) return false;
  const takesArgument = BUILTINS[name];
  if (takesArgument === undefined) return true;
  if (colon < 0) return true;
  return takesArgument && utf8.encode(inside.slice(colon + 1)).length <= MAX_FORMAT_BYTES;
}

/**
 * The "}}" that ends a placeholder opened just before `inside`, or -1 when a
 * line break or another "{{" comes first: each opening looks only as far as
 * the next, so a body is read in linear time as it is typed.
 */
function closingBraces(body: string, inside: number): number {
  for (let at = inside; at < body.length; ++at) {
    const c = body.charCodeAt(at);
    if (c === LINE_FEED) return -1;
    if ((c === OPEN_BRACE || c === CLOSE_BRACE) && body.charCodeAt(at + 1) === c) return c === CLOSE_BRACE ? at : -1;
  }
  return -1;
}

/** The same reading as the engine's: "{{", a name and its argument, "}}" on one line; anything else is text. */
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
    const close = closingBraces(body, inside);
    if (close >= 0 && isPlaceholder(body.slice(inside, close))) {
      spans.push({ start: open, end: close + 2, kind: 'placeholder' });
      at = close + 2;
    } else {
      at = inside;
    }
  }
}
