// Typed access to the prompt store's operations. Each is one bridge call
// `store.<operation>` with snake_case argument keys; "none" travels as null.
import { invoke } from './bridge';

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

export interface PromptFilter {
  search?: string | null;
  collectionId?: number | null;
  tagIds?: number[] | null;
}

export interface PromptUpdate {
  title: string;
  body: string;
  /** Left out: the prompt stays in its collection; null: it leaves every collection. */
  collectionId?: number | null;
}

const call = <T>(operation: string, args: object = {}) => invoke<T>(`store.${operation}`, args);

export const store = {
  listPrompts: ({ search = null, collectionId = null, tagIds = null }: PromptFilter = {}) =>
    call<Prompt[]>('list_prompts', { search, collection_id: collectionId, tag_ids: tagIds }),
  getPrompt: (id: number) => call<Prompt | null>('get_prompt', { id }),
  createPrompt: (title: string, body: string, collectionId: number | null) =>
    call<number>('create_prompt', { title, body, collection_id: collectionId }),
  updatePrompt: (id: number, { title, body, collectionId }: PromptUpdate) =>
    call<null>(
      'update_prompt',
      collectionId === undefined ? { id, title, body } : { id, title, body, collection_id: collectionId },
    ),
  movePromptToCollection: (id: number, collectionId: number | null) =>
    call<null>('move_prompt_to_collection', { id, collection_id: collectionId }),
  trashPrompt: (id: number) => call<null>('trash_prompt', { id }),
  restorePrompt: (id: number) => call<null>('restore_prompt', { id }),
  purgePrompt: (id: number) => call<null>('purge_prompt', { id }),
  listTrashedPrompts: () => call<Prompt[]>('list_trashed_prompts'),
  countTrashedPrompts: () => call<number>('count_trashed_prompts'),
  countPrompts: (collectionId: number | null) => call<number>('count_prompts', { collection_id: collectionId }),
  markPromptCopied: (id: number) => call<null>('mark_prompt_copied', { id }),
  listPromptTags: (promptId: number) => call<Tag[]>('list_prompt_tags', { prompt_id: promptId }),
  listTagsInUse: () => call<Tag[]>('list_tags_in_use'),
  searchTags: (text: string) => call<Tag[]>('search_tags', { text }),
  getOrCreateTag: (name: string) => call<number>('get_or_create_tag', { name }),
  addTagToPrompt: (promptId: number, tagId: number) =>
    call<null>('add_tag_to_prompt', { prompt_id: promptId, tag_id: tagId }),
  removeTagFromPrompt: (promptId: number, tagId: number) =>
    call<null>('remove_tag_from_prompt', { prompt_id: promptId, tag_id: tagId }),
  listCollections: () => call<Collection[]>('list_collections'),
  createCollection: (name: string) => call<number>('create_collection', { name }),
  renameCollection: (id: number, name: string) => call<null>('rename_collection', { id, name }),
  deleteCollection: (id: number) => call<null>('delete_collection', { id }),
};
