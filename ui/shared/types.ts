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
 * A prompt as a list shows it: everything but the body. A prompt whose title
 * is blank carries `head`, the part of the body its display title comes from:
 * the body from its first character that is not white space, cut after at
 * least 512 bytes at a character that is not white space or at a line feed;
 * with a title, `head` is empty. A preview reads the whole prompt.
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

/**
 * What a listed prompt matched, when a search asked for it: ranges of the
 * title, and a line of the body around its first match with its own ranges
 * (an empty snippet when the body did not match). Ranges are [start, end)
 * in the string's own units (UTF-16), merged where they touch.
 */
export interface SearchMatch {
  title: [number, number][];
  snippet: string;
  snippet_marks: [number, number][];
}

/** The order of a live list: by relevance (the default while searching) or by the last update. */
export type ListOrder = 'relevance' | 'updated';

/** How a prompt was used: what ranking learns from. */
export type UseKind = 'paste' | 'copy';

/** An earlier title and body of a prompt, numbered per prompt from 1. */
export interface Version {
  prompt_id: number;
  number: number;
  title: string;
  body: string;
  /** When this text was written. */
  saved_at: string;
  /** When a change replaced it. */
  replaced_at: string;
  /** What replaced it. */
  cause: 'typing' | 'restore' | 'import' | 'sync';
  /** The user's name for it; a marked version is always kept. */
  mark: string | null;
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

/** The quick-search panel's global shortcut, as the settings window shows it. */
export interface GlobalShortcut {
  /** "super+alt+p": what set_shortcut takes. */
  shortcut: string;
  /** "Super+Alt+P". */
  label: string;
  /** Why it is not grabbed (another program holds it); null when it works. */
  problem: string | null;
  /** How it reaches the app: an X11 key grab, the desktop portal (Wayland), or neither. */
  path?: 'x11' | 'portal' | 'none';
  /** The desktop's words for the key it bound (portal), when it tells. */
  trigger?: string | null;
  /** Why neither path works (none). */
  pathProblem?: string | null;
  /** The desktop's own shortcut running the panel (GNOME's custom shortcut). */
  desktop?: DesktopShortcut;
}

export interface DesktopShortcut {
  /** The session is GNOME (XDG_CURRENT_DESKTOP). */
  gnome: boolean;
  /** GNOME's words for the key it runs the panel on ("<Super><Alt>p"); null when none is set up. */
  binding: string | null;
  /** Where GNOME keeps it (a settings path). */
  place: string | null;
  command: string | null;
  /** Why it cannot be set up here (GNOME's settings are not installed). */
  problem: string | null;
}

/** A prompt's body filled at the moment of use. */
export interface Expansion {
  /** Each fill-in once, in order of first use, with the default it shows. */
  fields: { name: string; default: string }[];
  text: string;
  /** How many characters from the end the caret goes back to after the paste; null without {{cursor}}. */
  cursor_from_end: number | null;
}

/** What the updater's check answers when a release is offered. */
export interface UpdateHandle {
  version: string;
  body: string | null;
  date: string | null;
  current_version: string;
}

/** What an import did: prompts added, prompts already present, files it could not read. */
export interface ImportReport {
  added: number;
  matched: number;
  skipped: { file: string; reason: string }[];
}

/** Where an export went and how many prompts it holds. */
export interface ExportResult {
  path: string;
  count: number;
}

export type LibraryFilesPurpose = 'import' | 'export_json' | 'export_markdown';

export interface TrayState {
  /** A tray shows the icon (a StatusNotifier host or an XEmbed tray); null until the desktop has settled it. */
  shown: boolean | null;
  /** A start at login with no tray sends a desktop notification. */
  loginNotice: boolean;
  /** Why the notice setting could not be read. */
  problem: string | null;
}
