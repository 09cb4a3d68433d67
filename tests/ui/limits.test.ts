import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { MAX_BODY_BYTES, MAX_TITLE_BYTES, formatSize, sizeNote, sizeRefusal, utf8Length } from '../../ui/shared/limits';

describe('limits', () => {
  it('are the store limits', () => {
    const header = readFileSync(new URL('../../store/limits.h', import.meta.url), 'utf8');
    const shift = (name: string) => {
      const found = new RegExp(`${name} = std::size_t\\{(\\d+)\\} << (\\d+);`).exec(header);
      if (!found) throw new Error(`${name} not found in store/limits.h`);
      return Number(found[1]) * 2 ** Number(found[2]);
    };
    expect(MAX_TITLE_BYTES).toBe(shift('kMaxTitleBytes'));
    expect(MAX_BODY_BYTES).toBe(shift('kMaxBodyBytes'));
  });

  it.each([
    ['ascii', 'hello', 5],
    ['two-byte', 'crème brûlée', 15],
    ['three-byte', '中文テキスト', 18],
    ['four-byte pairs', '🦊✨𝄞', 11],
    // A lone surrogate counts as U+FFFD, three bytes, as an encoder writes it.
    ['a lone high surrogate', 'x\ud800y', 5],
    ['a lone low surrogate at the end', 'x\udc00', 4],
  ] as const)('utf8Length counts %s as UTF-8 bytes', (_, text, bytes) => {
    expect(utf8Length(text)).toBe(bytes);
  });

  it.each([
    ['title at the limit', 'title', 'a'.repeat(MAX_TITLE_BYTES), null],
    ['title one byte over', 'title', 'a'.repeat(MAX_TITLE_BYTES + 1),
      'The title is too long: 4097 bytes; the limit is 4 KiB (4096 bytes).'],
    ['two-byte title over', 'title', 'é'.repeat(MAX_TITLE_BYTES / 2 + 1),
      'The title is too long: 4098 bytes; the limit is 4 KiB (4096 bytes).'],
    ['body at the limit', 'body', 'b'.repeat(MAX_BODY_BYTES), null],
    ['body one byte over', 'body', 'b'.repeat(MAX_BODY_BYTES + 1),
      'The body is too long: 4194305 bytes; the limit is 4 MiB (4194304 bytes).'],
  ] as const)('sizeRefusal: %s', (_, field, text, refusal) => {
    expect(sizeRefusal(field, text)).toBe(refusal);
  });

  it('notes appear from nine tenths of a limit and turn into a warning past it', () => {
    expect(sizeNote('title', 'a'.repeat(3686))).toBeNull();
    expect(sizeNote('title', 'a'.repeat(3687))).toEqual({ text: 'Title: 3.6 KiB of at most 4 KiB.', over: false });
    expect(sizeNote('body', 'b'.repeat(MAX_BODY_BYTES + 10))).toEqual({
      text: 'Body too long: 4194314 bytes; the limit is 4 MiB. It cannot be saved.',
      over: true,
    });
    expect(formatSize(812)).toBe('812 bytes');
  });
});
