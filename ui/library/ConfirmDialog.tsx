// Our own yes-or-no question in the page, instead of the web view's dialog
// (which shows the page's address as its title).
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Modal } from './Dialogs';

interface Question {
  message: string;
  answer: (yes: boolean) => void;
}

let ask: ((question: Question) => void) | null = null;

/** Shows the question with "OK" and "Cancel"; resolves true for OK. Escape, Cancel and a click beside the box say no. */
export function askConfirmation(message: string): Promise<boolean> {
  return new Promise((resolve) => {
    if (!ask) {
      resolve(false);
      return;
    }
    ask({ message, answer: resolve });
  });
}

export function ConfirmDialog() {
  const [question, setQuestion] = useState<Question | null>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  useLayoutEffect(() => {
    ask = (next) => setQuestion((open) => {
      open?.answer(false);
      return next;
    });
    return () => {
      ask = null;
    };
  }, []);
  // The safe answer has the focus, so a stray Return deletes nothing.
  useLayoutEffect(() => cancel.current?.focus(), [question]);
  if (!question) return null;
  const reply = (yes: boolean) => {
    setQuestion(null);
    question.answer(yes);
  };
  return (
    <Modal onClose={() => reply(false)} class="library-confirm">
      <p class="library-modal-body">{question.message}</p>
      <div class="library-modal-actions">
        <button type="button" class="library-btn danger" onClick={() => reply(true)}>
          OK
        </button>
        <button type="button" class="library-btn" ref={cancel} onClick={() => reply(false)}>
          Cancel
        </button>
      </div>
    </Modal>
  );
}
