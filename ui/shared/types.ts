// The records the native side answers with, as they travel over the bridge.

export interface Prompt {
  id: number;
  title: string;
  body: string;
  created_at: string;
  updated_at: string;
  collection_id: number | null;
  last_copied_at: string | null;
}

/**
 * A prompt as a list shows it: everything but the body, of which only `head`
 * travels: the body from its first character that is not white space, cut
 * after at least 512 bytes at a character that is not white space. Its first
 * line, trimmed, is the first line of the trimmed body up to at least 128
 * characters, which is what display titles and previews need.
 */
export interface PromptRow {
  id: number;
  title: string;
  head: string;
  created_at: string;
  updated_at: string;
  collection_id: number | null;
  last_copied_at: string | null;
}

/** The number of live prompts, in the trash, and in each collection (every collection, zero included). */
export interface CountSummary {
  all: number;
  trash: number;
  collections: { id: number; count: number }[];
}

export interface Tag {
  id: number;
  name: string;
}

export interface Collection {
  id: number;
  name: string;
  created_at: string;
}

export type PasteKeys = 'ctrl+v' | 'ctrl+shift+v' | 'shift+insert';

/** An application that pastes with other keys than Ctrl+V, by window class. */
export interface PasteKeysEntry {
  window_class: string;
  paste_keys: PasteKeys;
}

/** What the updater's check answers when a release is offered. */
export interface UpdateHandle {
  version: string;
  body: string | null;
  date: string | null;
  current_version: string;
}
