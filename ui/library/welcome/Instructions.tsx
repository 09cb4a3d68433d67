// The three-step accessibility instructions shown by the welcome screen's
// permission page and by the library's dialog.
import { accessibilityInstructions } from '../../shared/platform-guidance';

export function Instructions() {
  const text = accessibilityInstructions();
  return (
    <>
      <h2 class="library-accessibility-modal-title">{text.title}</h2>
      <p class="library-accessibility-modal-desc">{text.description}</p>
      <ol class="library-accessibility-steps">
        {text.steps.map((runs, index) => (
          <li class="library-accessibility-step" key={index}>
            <span class="library-accessibility-step-num">{String(index + 1)}</span>
            <span>{runs.map((run, i) => (run.strong ? <strong key={i}>{run.text}</strong> : run.text))}</span>
          </li>
        ))}
      </ol>
      <p class="library-accessibility-modal-note">{text.note}</p>
    </>
  );
}
