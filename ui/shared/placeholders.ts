// Placeholders in prompt bodies, filled through the shell's one engine
// (expand_placeholders) at the moment a prompt is used.
import { routes, writeClipboardText } from './bridge';
import type { Expansion } from './types';

/** A prompt's body filled now; a fill-in missing from `values` takes its default. */
export function fillPlaceholders(body: string, values: Record<string, string> = {}): Promise<Expansion> {
  return routes.app.expandPlaceholders(body, values);
}

/**
 * Copies a body filled now. Copies have no form to ask in: each fill-in takes
 * its default (empty without one), as the editor's preview shows it.
 */
export async function copyFilled(body: string): Promise<void> {
  const filled = await fillPlaceholders(body);
  await writeClipboardText(filled.text);
}
