import { describe, expect, it } from 'vitest';
import { placeholderSpans } from '../../ui/shared/placeholder-spans';

// What the editor marks, as [text, kind]: the same reading as the engine's.
const marked = (body: string) => placeholderSpans(body).map((s) => [body.slice(s.start, s.end), s.kind]);

describe('placeholderSpans', () => {
  it.each([
    ['no braces', 'plain text', []],
    ['every built-in and fill-ins', '{{clipboard}}{{date}}{{time}}{{datetime}}{{cursor}}{{n}}{{n:d e f}}',
      ['{{clipboard}}', '{{date}}', '{{time}}', '{{datetime}}', '{{cursor}}', '{{n}}', '{{n:d e f}}'].map((t) => [t, 'placeholder'])],
    ['a date format', '{{date:%d %B %Y}}', [['{{date:%d %B %Y}}', 'placeholder']]],
    ['the escape, then text', '{{{{name}}', [['{{{{', 'escape']]],
    ['spaces around a name', '{{ name }}', [['{{ name }}', 'placeholder']]],
    ['not one: empty, inner space, arguments where none are taken', '{{}} {{ }} {{a b}} {{cursor:3}} {{clipboard:x}}', []],
    ['a line break inside is text', '{{na\nme}}', []],
    ['unterminated', 'x {{name', []],
    ['nested: the inner one counts', '{{a {{b}}}}', [['{{b}}', 'placeholder']]],
    ['non-ASCII names', '{{prénom}} {{名前:既定}} {{😀}}', [['{{prénom}}', 'placeholder'], ['{{名前:既定}}', 'placeholder'], ['{{😀}}', 'placeholder']]],
    ['a format past 256 bytes is text', `{{date:${'%Y'.repeat(129)}}}`, []],
  ] as [string, string, string[][]][])('%s', (_name, body, expected) => {
    expect(marked(body)).toEqual(expected);
  });
});
