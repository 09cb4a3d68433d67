import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    dir: fileURLToPath(new URL('../tests/ui', import.meta.url)),
    include: ['**/*.test.ts'],
    environment: 'node',
  },
});
