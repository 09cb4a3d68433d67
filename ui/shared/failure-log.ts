// Failure texts and logging, free of the page's styles so that any module can use them.

/** The error's own text (the store's messages are written for people). */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Logs the failure and answers the line to show: "<what> failed: <error>". */
export function describeFailure(what: string, error: unknown): string {
  console.error(`${what} failed:`, error);
  return `${what} failed: ${errorText(error)}`;
}

/** For failures nothing on the page can show: `promise.catch(logFailure('Hiding the window'))`. */
export const logFailure = (what: string) => (error: unknown) => console.error(`${what} failed:`, error);
