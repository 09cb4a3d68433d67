// Typed access to the prompt store's operations. Each is one bridge call
// `store.<operation>` with snake_case argument keys; "none" travels as null.
import { routes } from './bridge';

export type { Collection, CountSummary, Prompt, PromptRow, Tag, Version } from './types';
export type { Found, LiveRowsWindow, PromptFilter, PromptUpdate, RowsWindow } from './routes';

export const store = routes.store;
