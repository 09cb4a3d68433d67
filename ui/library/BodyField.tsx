// A prompt body's text area with its placeholders highlighted, the syntax at
// hand, and the text as a copy fills it now. The highlights sit in a layer
// behind a transparent text area drawn with the same metrics, so typing,
// undo and input methods stay the text area's own.
import type { JSX } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { logFailure } from '../shared/failure';
import { placeholderSpans } from '../shared/placeholder-spans';
import { fillPlaceholders } from '../shared/placeholders';
import type { Expansion } from '../shared/types';

/** How long typing rests before the preview is filled again. */
export const PREVIEW_DEBOUNCE_MS = 300;

/** The syntax as the reference lists it (the grammar is the header comment of placeholders/template.h). */
export const PLACEHOLDER_REFERENCE: [string, string][] = [
  ['{{clipboard}}', 'The text on the clipboard'],
  ['{{date}}', "Today's date (2025-03-14)"],
  ['{{time}}', 'The time (09:26:53)'],
  ['{{datetime}}', 'Date and time (2025-03-14T09:26:53)'],
  ['{{date:%d %B %Y}}', 'A date in your own format (14 March 2025)'],
  ['{{cursor}}', 'Where the caret ends up after pasting'],
  ['{{name}}', 'A fill-in you type when you use the prompt'],
  ['{{name:default}}', 'A fill-in with its default text'],
  ['{{{{name}}', 'Gives {{name}} as typed: {{{{ is a literal {{'],
];

/** What a name is, and what stays text: template code in a prompt is left alone. */
export const PLACEHOLDER_NAMES_NOTE =
  'A name starts with a letter and holds only letters, digits, _ and -. ' +
  'Anything else in double braces, such as {{ name }}, {{.Name}} or {{user.name}}, stays as typed.';

type TextAreaProps = Omit<JSX.IntrinsicElements['textarea'], 'value' | 'class' | 'ref'>;

interface BodyFieldProps extends TextAreaProps {
  /** The text area's own class, which the page's styles and tests know it by. */
  class: string;
  value: string;
}

function Highlights({ text }: { text: string }) {
  const parts: (string | JSX.Element)[] = [];
  let at = 0;
  for (const span of placeholderSpans(text)) {
    if (span.start > at) parts.push(text.slice(at, span.start));
    parts.push(
      <mark key={span.start} class={`library-placeholder${span.kind === 'escape' ? ' escape' : ''}`}>
        {text.slice(span.start, span.end)}
      </mark>,
    );
    at = span.end;
  }
  // A final line feed needs a character after it to take its height.
  parts.push(text.slice(at) + '\u200b');
  return <>{parts}</>;
}

function Reference({ close }: { close: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  // It opens below the button, which may be near the pane's bottom: bring it into view.
  useEffect(() => box.current?.scrollIntoView?.({ block: 'nearest' }), []);
  useEffect(() => {
    const onPress = (event: PointerEvent) => {
      if (event.target instanceof Node && box.current?.parentElement?.contains(event.target)) return;
      close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      close();
    };
    window.addEventListener('pointerdown', onPress, true);
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('pointerdown', onPress, true);
      window.removeEventListener('keydown', onKey, true);
    };
  }, []);
  return (
    <div ref={box} class="library-placeholder-help" role="dialog" aria-label="Placeholders">
      <div class="library-placeholder-help-title">Placeholders</div>
      <p class="library-placeholder-help-note">Filled in when the prompt is pasted or copied.</p>
      <dl class="library-placeholder-help-list">
        {PLACEHOLDER_REFERENCE.map(([syntax, meaning]) => (
          <div key={syntax} class="library-placeholder-help-row">
            <dt>
              <code>{syntax}</code>
            </dt>
            <dd>{meaning}</dd>
          </div>
        ))}
      </dl>
      <p class="library-placeholder-help-note library-placeholder-help-names">{PLACEHOLDER_NAMES_NOTE}</p>
    </div>
  );
}

/** The body filled as a copy fills it, a moment after typing rests; null when it has no placeholders. */
function usePreview(body: string): Expansion | null {
  const [preview, setPreview] = useState<Expansion | null>(null);
  const latest = useRef(0);
  const hasPlaceholders = placeholderSpans(body).length > 0;
  useEffect(() => {
    const ticket = ++latest.current;
    if (!hasPlaceholders) {
      setPreview(null);
      return;
    }
    const timer = setTimeout(() => {
      fillPlaceholders(body)
        .then((filled) => {
          if (ticket === latest.current) setPreview(filled);
        })
        .catch(logFailure('Filling the preview'));
    }, PREVIEW_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [body, hasPlaceholders]);
  return hasPlaceholders ? preview : null;
}

export function BodyField({ class: className, value, onScroll, ...rest }: BodyFieldProps) {
  const area = useRef<HTMLTextAreaElement>(null);
  const layer = useRef<HTMLDivElement>(null);
  const [helpOpen, setHelpOpen] = useState(false);
  const preview = usePreview(value);

  // The layer takes the text area's inner size (without its scroll bar) and its scroll position.
  const follow = () => {
    const textarea = area.current;
    const behind = layer.current;
    if (!textarea || !behind) return;
    behind.style.width = `${textarea.clientWidth}px`;
    behind.style.height = `${textarea.clientHeight}px`;
    behind.scrollTop = textarea.scrollTop;
    behind.scrollLeft = textarea.scrollLeft;
  };
  useLayoutEffect(follow, [value]);
  useLayoutEffect(() => {
    const textarea = area.current;
    if (!textarea || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(follow);
    observer.observe(textarea);
    return () => observer.disconnect();
  }, []);

  return (
    <div class="library-body-field">
      <div class={`library-body-wrap ${className}-wrap`}>
        <div ref={layer} class={`library-body-highlights ${className}-highlights`} aria-hidden="true">
          <Highlights text={value} />
        </div>
        <textarea
          ref={area}
          class={className}
          value={value}
          onScroll={(event) => {
            follow();
            onScroll?.(event);
          }}
          {...rest}
        />
      </div>
      <div class="library-body-tools">
        <div class="library-placeholder-help-anchor">
          <button type="button" class="library-placeholder-help-btn" aria-expanded={helpOpen}
            onClick={() => setHelpOpen(!helpOpen)}>
            <span class="library-placeholder-help-icon" aria-hidden="true">?</span>
            Placeholders
          </button>
          {helpOpen && <Reference close={() => setHelpOpen(false)} />}
        </div>
      </div>
      {preview && (
        <div class="library-body-preview">
          <div class="library-body-preview-label">
            Preview
            {preview.fields.length > 0 && (
              <span class="library-body-preview-fields">
                {' · '}asked in the quick-search panel: {preview.fields.map((field) => field.name).join(', ')}
              </span>
            )}
          </div>
          <pre class="library-body-preview-text">{preview.text}</pre>
        </div>
      )}
    </div>
  );
}
