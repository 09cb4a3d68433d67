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
