// The store's answer to a change of a prompt that is no longer in the library
// (deleted for good in another window, or the library replaced by a restore):
// `kPromptGoneMessage` in store/row_gone.h, word for word.
import { errorText } from './failure-log';

export const PROMPT_GONE_MESSAGE = 'The prompt no longer exists';

export const isPromptGone = (error: unknown): boolean => errorText(error) === PROMPT_GONE_MESSAGE;
