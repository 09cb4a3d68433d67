import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

export default defineConfig({
  root: here('.'),
  // Pages are served at the root of their origin (corvella://app/, or the
  // test harness's http://127.0.0.1:PORT/), so absolute asset paths work.
  base: '/',
  oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
  // The program's version, from the build (CMake's project version): the one source the pages name.
  define: { __CORVELLA_VERSION__: JSON.stringify(process.env.CORVELLA_VERSION || 'development') },
  build: {
    // CMake passes --outDir into its build tree; never write into the sources.
    outDir: process.env.CORVELLA_UI_OUT_DIR ?? here('../build/ui/dist'),
    emptyOutDir: true,
    rolldownOptions: {
      input: {
        index: here('index.html'),
        settings: here('settings.html'),
        spotlight: here('spotlight.html'),
      },
    },
  },
});
