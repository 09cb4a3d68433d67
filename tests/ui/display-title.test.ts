import { describe, expect, it } from 'vitest';
import { displayTitle } from '../../ui/shared/display-title';

const sixty = 'a'.repeat(60);

describe('displayTitle', () => {
  it.each([
    ['a title is shown as stored', '  Hello  ', 'body', '  Hello  '],
    ['a blank title falls back to the body', ' \t', 'First line\nSecond', 'First line'],
    ['the body is trimmed first', '', '\n\n   Indented line  \nnext', 'Indented line'],
    ['CRLF ends a line', '', 'Windows line\r\nnext', 'Windows line'],
    ['exactly 60 units are not cut', '', sixty, sixty],
    ['61 units are cut with an ellipsis', '', sixty + 'b', sixty + '…'],
    ['the limit counts UTF-16 units', '', '😀'.repeat(31), '😀'.repeat(30) + '…'],
    ['an empty prompt is Untitled', '', '', 'Untitled'],
    ['white space only is Untitled', '   ', ' \r\n\t ', 'Untitled'],
  ])('%s', (_name, title, body, expected) => {
    expect(displayTitle({ title, body })).toBe(expected);
  });
});
