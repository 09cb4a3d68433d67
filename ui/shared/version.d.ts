/** The program's version as the build gives it (vite.config.ts). */
declare const __CORVELLA_VERSION__: string;
