import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

// WebKitGTK asks fontconfig for every family of a stack until one resolves,
// once per font size and weight, and each such lookup costs over a
// millisecond. These names never resolve on Linux: ahead of the system font
// they made the library's first layout about 30 ms slower, for the same glyphs.
const UNRESOLVED_FAMILIES = ['-apple-system', 'BlinkMacSystemFont', 'SF Mono', 'Menlo', 'ui-monospace'];

const uiRoot = fileURLToPath(new URL('../../ui', import.meta.url));

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    if (entry.name === 'node_modules' || entry.name === 'dist') return [];
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.(css|html|ts|tsx)$/.test(entry.name) && !entry.name.endsWith('.d.ts') ? [path] : [];
  });
}

function fontStacks(): { file: string; stack: string }[] {
  return sourceFiles(uiRoot).flatMap((file) =>
    // The pages' shared stack is a custom property (shared/tokens.css).
    [...readFileSync(file, 'utf8').matchAll(/(?:font-family|--ui-font)\s*:\s*([^;}"`]+)/g)].map((found) => ({
      file: file.slice(uiRoot.length + 1),
      stack: found[1]!.trim(),
    })),
  );
}

describe('font stacks', () => {
  const stacks = fontStacks();

  it('are found in the pages', () => {
    // Each page's root takes the shared stack: the desktop's font, else the system's.
    expect(stacks.filter(({ stack }) => stack === 'var(--ui-font)').length).toBeGreaterThanOrEqual(4);
    expect(stacks.filter(({ stack }) => stack.includes('system-ui')).length).toBeGreaterThanOrEqual(2);
  });

  it('name no family that never resolves on Linux', () => {
    const named = stacks.filter(({ stack }) => UNRESOLVED_FAMILIES.some((family) => stack.includes(family)));
    expect(named).toEqual([]);
  });
});
