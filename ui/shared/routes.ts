// The bridge's routes as the pages see them: the list of names, what each
// takes and answers, and one typed wrapper per route.
import type {
  Collection,
  CountSummary,
  ExportResult,
  Expansion,
  ImportReport,
  LibraryFilesPurpose,
  ListOrder,
  GlobalShortcut,
  PasteKeysEntry,
  Prompt,
  PromptRow,
  SearchMatch,
  Tag,
  TrayState,
  UpdateHandle,
  UseKind,
  Version,
} from './types';

// Every name the native bridge answers, one per line. The native route table
// is held equal to this list by a test (tests/shell), so a route added or
// removed on one side fails the build's tests until the other side follows.
export const ROUTE_NAMES = [
  'store.list_prompts',
  'store.list_prompt_rows',
  'store.get_prompt',
  'store.create_prompt',
  'store.update_prompt',
  'store.move_prompt_to_collection',
  'store.trash_prompt',
  'store.restore_prompt',
  'store.purge_prompt',
  'store.list_trashed_prompts',
  'store.list_trashed_prompt_rows',
  'store.count_trashed_prompts',
  'store.count_summary',
  'store.count_prompts',
  'store.mark_prompt_copied',
  'store.record_use',
  'store.reset_ranking',
  'store.list_versions',
  'store.restore_version',
  'store.mark_version',
  'store.list_prompt_tags',
  'store.list_tags_in_use',
  'store.search_tags',
  'store.get_or_create_tag',
  'store.add_tag_to_prompt',
  'store.remove_tag_from_prompt',
  'store.list_collections',
  'store.create_collection',
  'store.rename_collection',
  'store.delete_collection',
  'store.export_library',
  'store.import_library',
  'window.label',
  'window.drawn',
  'window.hide',
  'window.close',
  'window.minimize',
  'window.toggle_maximize',
  'window.start_dragging',
  'window.set_size',
  'window.set_background_color',
  'clipboard.write_text',
  'updater.check',
  'updater.download_and_install',
  'process.restart',
  'get_autostart',
  'set_autostart',
  'hide_spotlight',
  'open_new_prompt',
  'open_main_window',
  'check_accessibility',
  'open_accessibility_settings',
  'paste_to_active_app',
  'get_clipboard_restore',
  'set_clipboard_restore',
  'notify_popover_hidden',
  'get_paste_keys',
  'add_paste_keys',
  'remove_paste_keys',
  'get_shortcut',
  'set_shortcut',
  'get_tray',
  'set_login_notice',
  'library_menu',
  'set_desktop_shortcut',
  'remove_desktop_shortcut',
  'edits_flushed',
  'expand_placeholders',
  'choose_library_files',
] as const;

export type RouteName = (typeof ROUTE_NAMES)[number];

type NoArgs = Record<string, never>;
/** A missing or null limit lists every match. */
type ListArgs = {
  search: string | null;
  collection_id: number | null;
  tag_ids: number[] | null;
  limit?: number | null;
  order?: ListOrder | null;
  /** Each prompt carries `match` when true. */
  highlight?: boolean | null;
};
/** A listed prompt with what it matched (with `highlight` and a search). */
export type Found<T> = T & { match?: SearchMatch };
/** A missing or null offset starts at the first prompt. */
type WindowArgs = { limit?: number | null; offset?: number | null };
/** Both or neither: the rows after the listed row with this update time and id. */
type CursorArgs = { after_updated_at?: string | null; after_id?: number | null };
interface Route<A, R> {
  args: A;
  result: R;
}

// What each route takes and answers. Keyed by RouteName: a name missing from
// the list above, or a route of the list left out here, fails type-checking.
interface RouteTypes {
  'store.list_prompts': Route<ListArgs, Found<Prompt>[]>;
  'store.list_prompt_rows': Route<ListArgs & WindowArgs & CursorArgs, Found<PromptRow>[]>;
  'store.get_prompt': Route<{ id: number }, Prompt | null>;
  'store.create_prompt': Route<{ title: string; body: string; collection_id: number | null }, number>;
  'store.update_prompt': Route<
    { id: number; title: string; body: string; collection_id?: number | null; session?: string | null },
    null
  >;
  'store.move_prompt_to_collection': Route<{ id: number; collection_id: number | null }, null>;
  'store.trash_prompt': Route<{ id: number }, null>;
  'store.restore_prompt': Route<{ id: number }, null>;
  'store.purge_prompt': Route<{ id: number }, null>;
  'store.list_trashed_prompts': Route<NoArgs, Prompt[]>;
  'store.list_trashed_prompt_rows': Route<WindowArgs, PromptRow[]>;
  'store.count_trashed_prompts': Route<NoArgs, number>;
  'store.count_summary': Route<NoArgs, CountSummary>;
  'store.count_prompts': Route<{ collection_id: number | null }, number>;
  'store.mark_prompt_copied': Route<{ id: number }, null>;
  'store.record_use': Route<{ id: number; kind: UseKind; search: string | null }, null>;
  'store.reset_ranking': Route<{ id: number }, null>;
  'store.list_versions': Route<{ prompt_id: number }, Version[]>;
  'store.restore_version': Route<{ prompt_id: number; number: number }, null>;
  'store.mark_version': Route<{ prompt_id: number; number: number; name: string | null }, null>;
  'store.list_prompt_tags': Route<{ prompt_id: number }, Tag[]>;
  'store.list_tags_in_use': Route<NoArgs, Tag[]>;
  'store.search_tags': Route<{ text: string }, Tag[]>;
  'store.get_or_create_tag': Route<{ name: string }, number>;
  'store.add_tag_to_prompt': Route<{ prompt_id: number; tag_id: number }, null>;
  'store.remove_tag_from_prompt': Route<{ prompt_id: number; tag_id: number }, null>;
  'store.list_collections': Route<NoArgs, Collection[]>;
  'store.create_collection': Route<{ name: string }, number>;
  'store.rename_collection': Route<{ id: number; name: string }, null>;
  'store.delete_collection': Route<{ id: number }, null>;
  'store.export_library': Route<{ format: 'json' | 'markdown'; path: string; collection_id: number | null }, ExportResult>;
  'store.import_library': Route<{ paths: string[] }, ImportReport>;
  'window.label': Route<NoArgs, string>;
  'window.drawn': Route<NoArgs, null>;
  'window.hide': Route<NoArgs, null>;
  'window.close': Route<NoArgs, null>;
  'window.minimize': Route<NoArgs, null>;
  'window.toggle_maximize': Route<NoArgs, null>;
  'window.start_dragging': Route<NoArgs, null>;
  'window.set_size': Route<{ width: number; height: number }, null>;
  'window.set_background_color': Route<{ red: number; green: number; blue: number; alpha: number }, null>;
  'clipboard.write_text': Route<{ text: string }, null>;
  'updater.check': Route<NoArgs, UpdateHandle | null>;
  'updater.download_and_install': Route<NoArgs, null>;
  'process.restart': Route<NoArgs, null>;
  get_autostart: Route<NoArgs, boolean>;
  set_autostart: Route<{ enabled: boolean }, null>;
  hide_spotlight: Route<NoArgs, null>;
  open_new_prompt: Route<NoArgs, null>;
  open_main_window: Route<NoArgs, null>;
  check_accessibility: Route<NoArgs, boolean>;
  open_accessibility_settings: Route<NoArgs, null>;
  paste_to_active_app: Route<{ text: string; cursor_from_end?: number }, null>;
  get_clipboard_restore: Route<NoArgs, boolean>;
  set_clipboard_restore: Route<{ enabled: boolean }, null>;
  notify_popover_hidden: Route<NoArgs, null>;
  get_paste_keys: Route<NoArgs, PasteKeysEntry[]>;
  add_paste_keys: Route<PasteKeysEntry, null>;
  remove_paste_keys: Route<{ window_class: string }, null>;
  get_shortcut: Route<NoArgs, GlobalShortcut>;
  set_shortcut: Route<{ shortcut: string }, GlobalShortcut>;
  get_tray: Route<NoArgs, TrayState>;
  set_login_notice: Route<{ enabled: boolean }, null>;
  library_menu: Route<{ item: 'settings' | 'quit' }, null>;
  set_desktop_shortcut: Route<NoArgs, GlobalShortcut>;
  remove_desktop_shortcut: Route<NoArgs, GlobalShortcut>;
  edits_flushed: Route<NoArgs, null>;
  expand_placeholders: Route<{ body: string; values?: Record<string, string> }, Expansion>;
  choose_library_files: Route<{ purpose: LibraryFilesPurpose; name?: string }, { paths: string[] }>;
}

// Both directions: every listed name has its types, and nothing else does.
type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
const routeTypesMatchNames: Same<keyof RouteTypes, RouteName> = true;
void routeTypesMatchNames;

export type RouteArgs<N extends RouteName> = RouteTypes[N]['args'];
export type RouteResult<N extends RouteName> = RouteTypes[N]['result'];

/** The bridge's untyped call, as `bridge-client.ts` makes it. */
export type Invoke = (cmd: string, args?: object) => Promise<unknown>;

/**
 * The wrappers for every route, grouped as the pages use them. Each wrapper is
 * the one place its route's name is written; `call` only accepts listed names.
 */
export function createRoutes(invoke: Invoke) {
  function call<N extends RouteName>(name: N, ...rest: RouteArgs<N> extends NoArgs ? [] : [args: RouteArgs<N>]) {
    return invoke(name, rest[0] ?? {}) as Promise<RouteResult<N>>;
  }
  const store = {
    listPrompts: ({ search = null, collectionId = null, tagIds = null, limit = null, order = null }: PromptFilter = {}) =>
      call('store.list_prompts', { search, collection_id: collectionId, tag_ids: tagIds, limit, order, highlight: true }),
    /** The same prompts in the same order as listPrompts, without their bodies. */
    listPromptRows: ({ search = null, collectionId = null, tagIds = null, limit = null, offset = null, after = null, order = null }: PromptFilter & LiveRowsWindow = {}) =>
      call('store.list_prompt_rows', {
        search, collection_id: collectionId, tag_ids: tagIds, limit, offset, order, highlight: true,
        after_updated_at: after?.updatedAt ?? null, after_id: after?.id ?? null,
      }),
    getPrompt: (id: number) => call('store.get_prompt', { id }),
    createPrompt: (title: string, body: string, collectionId: number | null) =>
      call('store.create_prompt', { title, body, collection_id: collectionId }),
    updatePrompt: (id: number, { title, body, collectionId, session }: PromptUpdate) =>
      call('store.update_prompt', {
        id,
        title,
        body,
        ...(collectionId === undefined ? {} : { collection_id: collectionId }),
        ...(session === undefined ? {} : { session }),
      }),
    movePromptToCollection: (id: number, collectionId: number | null) =>
      call('store.move_prompt_to_collection', { id, collection_id: collectionId }),
    trashPrompt: (id: number) => call('store.trash_prompt', { id }),
    restorePrompt: (id: number) => call('store.restore_prompt', { id }),
    purgePrompt: (id: number) => call('store.purge_prompt', { id }),
    listTrashedPrompts: () => call('store.list_trashed_prompts'),
    listTrashedPromptRows: ({ limit = null, offset = null }: RowsWindow = {}) =>
      call('store.list_trashed_prompt_rows', { limit, offset }),
    countTrashedPrompts: () => call('store.count_trashed_prompts'),
    /** Every count the sidebar shows, in one call. */
    countSummary: () => call('store.count_summary'),
    countPrompts: (collectionId: number | null) => call('store.count_prompts', { collection_id: collectionId }),
    markPromptCopied: (id: number) => call('store.mark_prompt_copied', { id }),
    /** A paste or copy, and the search it was picked for (it comes first for that search next time). */
    recordUse: (id: number, kind: UseKind, search: string | null) => call('store.record_use', { id, kind, search }),
    /** Forgets the prompt's uses and picks. */
    resetRanking: (id: number) => call('store.reset_ranking', { id }),
    /** The prompt's earlier versions, newest first. */
    listVersions: (promptId: number) => call('store.list_versions', { prompt_id: promptId }),
    /** Puts a version back; the text it replaces becomes a version too. */
    restoreVersion: (promptId: number, number: number) => call('store.restore_version', { prompt_id: promptId, number }),
    /** Names a version so it is always kept; null or blank unmarks it. */
    markVersion: (promptId: number, number: number, name: string | null) =>
      call('store.mark_version', { prompt_id: promptId, number, name }),
    listPromptTags: (promptId: number) => call('store.list_prompt_tags', { prompt_id: promptId }),
    listTagsInUse: () => call('store.list_tags_in_use'),
    searchTags: (text: string) => call('store.search_tags', { text }),
    getOrCreateTag: (name: string) => call('store.get_or_create_tag', { name }),
    addTagToPrompt: (promptId: number, tagId: number) =>
      call('store.add_tag_to_prompt', { prompt_id: promptId, tag_id: tagId }),
    removeTagFromPrompt: (promptId: number, tagId: number) =>
      call('store.remove_tag_from_prompt', { prompt_id: promptId, tag_id: tagId }),
    listCollections: () => call('store.list_collections'),
    createCollection: (name: string) => call('store.create_collection', { name }),
    renameCollection: (id: number, name: string) => call('store.rename_collection', { id, name }),
    deleteCollection: (id: number) => call('store.delete_collection', { id }),
    /** The whole library, or one collection, written to a JSON file or a folder of Markdown files. */
    exportLibrary: (format: 'json' | 'markdown', path: string, collectionId: number | null) =>
      call('store.export_library', { format, path, collection_id: collectionId }),
    /** JSON documents, Markdown and text files, or folders of them, merged in one transaction. */
    importLibrary: (paths: string[]) => call('store.import_library', { paths }),
  };
  const window = {
    /** The label the shell knows this window by. */
    nativeLabel: () => call('window.label'),
    /** The page has drawn its first frame; the app loads its other pages once the first one has. */
    drawn: () => call('window.drawn'),
    hide: () => call('window.hide'),
    close: () => call('window.close'),
    minimize: () => call('window.minimize'),
    toggleMaximize: () => call('window.toggle_maximize'),
    startDragging: () => call('window.start_dragging'),
    /** Size in logical points. */
    setSize: (width: number, height: number) => call('window.set_size', { width, height }),
    setBackgroundColor: (red: number, green: number, blue: number, alpha: number) =>
      call('window.set_background_color', { red, green, blue, alpha }),
  };
  const clipboard = {
    writeText: (text: string) => call('clipboard.write_text', { text }),
  };
  const updater = {
    check: () => call('updater.check'),
    downloadAndInstall: () => call('updater.download_and_install'),
    restart: () => call('process.restart'),
  };
  const app = {
    getAutostart: () => call('get_autostart'),
    setAutostart: (enabled: boolean) => call('set_autostart', { enabled }),
    hideSpotlight: () => call('hide_spotlight'),
    openNewPrompt: () => call('open_new_prompt'),
    openMainWindow: () => call('open_main_window'),
    checkAccessibility: () => call('check_accessibility'),
    openAccessibilitySettings: () => call('open_accessibility_settings'),
    /** After the paste the caret goes back `cursorFromEnd` characters (the text's {{cursor}}). */
    pasteToActiveApp: (text: string, cursorFromEnd: number | null = null) =>
      call('paste_to_active_app', cursorFromEnd === null ? { text } : { text, cursor_from_end: cursorFromEnd }),
    /** "Restore the clipboard after pasting": whether a paste gives the user's clipboard back. */
    getClipboardRestore: () => call('get_clipboard_restore'),
    setClipboardRestore: (enabled: boolean) => call('set_clipboard_restore', { enabled }),
    notifyPopoverHidden: () => call('notify_popover_hidden'),
    getPasteKeys: () => call('get_paste_keys'),
    addPasteKeys: (entry: PasteKeysEntry) => call('add_paste_keys', entry),
    removePasteKeys: (windowClass: string) => call('remove_paste_keys', { window_class: windowClass }),
    getShortcut: () => call('get_shortcut'),
    /** Grabs the combination ("ctrl+alt+k") and keeps it; refused when another program holds it. */
    setShortcut: (shortcut: string) => call('set_shortcut', { shortcut }),
    /** Whether a tray shows the icon; null until the desktop has settled it. */
    getTray: () => call('get_tray'),
    /** The notification a start at login sends where no tray shows the icon. */
    setLoginNotice: (enabled: boolean) => call('set_login_notice', { enabled }),
    /** The tray menu's Settings and Quit, from the library's own menu. */
    libraryMenu: (item: 'settings' | 'quit') => call('library_menu', { item }),
    /** GNOME's own custom shortcut running `corvella --toggle-panel` on the chosen key. */
    setDesktopShortcut: () => call('set_desktop_shortcut'),
    removeDesktopShortcut: () => call('remove_desktop_shortcut'),
    editsFlushed: () => call('edits_flushed'),
    /**
     * The body's fill-ins and its text filled now: the clipboard's text, the
     * local time and `values` (a fill-in left out takes its default).
     */
    expandPlaceholders: (body: string, values: Record<string, string> = {}) =>
      call('expand_placeholders', { body, values }),
    /** The desktop's file dialog for an import or export; no paths when the user cancelled. */
    chooseLibraryFiles: (purpose: LibraryFilesPurpose, name?: string) =>
      call('choose_library_files', name === undefined ? { purpose } : { purpose, name }),
  };
  return { store, window, clipboard, updater, app };
}

export type Routes = ReturnType<typeof createRoutes>;

export interface PromptFilter {
  search?: string | null;
  collectionId?: number | null;
  tagIds?: number[] | null;
  /** At most this many, the first ones in the list's order. */
  limit?: number | null;
  /** Relevance (the default while searching) or the last update (the default otherwise). */
  order?: ListOrder | null;
}

/** Part of a list: `limit` rows after the first `offset`. */
export interface RowsWindow {
  limit?: number | null;
  /** How many of the list's first rows to skip. */
  offset?: number | null;
}

/** Part of the live list: also the rows after a listed one, which no change above it shifts. */
export interface LiveRowsWindow extends RowsWindow {
  /** The last listed row's update time and id, as it was listed. */
  after?: { updatedAt: string; id: number } | null;
}

export interface PromptUpdate {
  title: string;
  body: string;
  /** Left out: the prompt stays in its collection; null: it leaves every collection. */
  collectionId?: number | null;
  /**
   * The editor's token for this stay on the prompt: saves with the same token
   * (no pause of minutes between them) keep one version of what they replace.
   */
  session?: string;
}
