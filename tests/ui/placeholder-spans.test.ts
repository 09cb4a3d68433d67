import { readFileSync } from 'node:fs';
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
    ['names: letters, digits, _ and -', '{{first_name}} {{first-name}} {{Name2}}',
      [['{{first_name}}', 'placeholder'], ['{{first-name}}', 'placeholder'], ['{{Name2}}', 'placeholder']]],
    ['template code is text: spaces, dots, signs', 'Go: {{.Name}} Jinja: {{ user.name }} Vue: {{ msg }} {{user.name}}', []],
    ['template code is text: blocks and filters', '{{#if x}}{{/if}} {{> part}} {{!c}} {{- x -}} {{_x}} {{1}} {{x|upper}} {{ x }}', []],
    ['three braces are text', '{{{html}}} X{{{date}}Y', []],
    ['the escape before a name', 'X{{{{date}}Y', [['{{{{', 'escape']]],
    ['a space before the colon or the name', '{{ name:default}} {{name :x}}', []],
    ['not one: empty, inner space, arguments where none are taken', '{{}} {{ }} {{a b}} {{cursor:3}} {{clipboard:x}}', []],
    ['a line break inside is text', '{{na\nme}}', []],
    ['unterminated', 'x {{name', []],
    ['nested: the inner one counts', '{{a {{b}}}}', [['{{b}}', 'placeholder']]],
    ['non-ASCII names', '{{prénom}} {{名前:既定}} {{😀}}', [['{{prénom}}', 'placeholder'], ['{{名前:既定}}', 'placeholder'], ['{{😀}}', 'placeholder']]],
    ['a format past 256 bytes is text', `{{date:${'%Y'.repeat(129)}}}`, []],
  ] as [string, string, string[][]][])('%s', (_name, body, expected) => {
    expect(marked(body)).toEqual(expected);
  });

  // The engine's test reads the same file (tests/placeholders/template_test.cc).
  const shared = JSON.parse(readFileSync(new URL('../placeholders/grammar_cases.json', import.meta.url), 'utf8')) as {
    placeholders: string[];
    text: string[];
  };
  it.each(shared.placeholders)('the engine\'s placeholder %s', (body) => {
    expect(placeholderSpans(body)).toEqual([{ start: 0, end: body.length, kind: 'placeholder' }]);
  });
  it.each(shared.text)('the engine\'s text %s', (body) => {
    expect(placeholderSpans(body)).toEqual([]);
  });
});
