// The detail view's History: the prompt's earlier versions, one of them word
// by word against the text now, and what can be done with it.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useStore } from '../shared/state';
import type { Version } from '../shared/store';
import { useLibrary } from './context';
import { changeSummary, wordChanges } from './history-diff';
import './history.css';

const CAUSES: Record<Version['cause'], string> = {
  typing: 'edited',
  restore: 'replaced by a restore',
  import: 'replaced by an import',
  sync: 'replaced by a sync',
};

/** The version against the text now: its words struck, the words since underlined. */
function Differences({ version, title, body }: { version: Version; title: string; body: string }) {
  const titleChanges = version.title === title ? null : wordChanges(version.title, title);
  const bodyChanges = wordChanges(version.body, body);
  const parts = (changes: ReturnType<typeof wordChanges>) =>
    changes.parts.map((part, index) =>
      part.kind === 'added' ? (
        <ins key={index} class="library-history-added">
          {part.text}
        </ins>
      ) : part.kind === 'removed' ? (
        <del key={index} class="library-history-removed">
          {part.text}
        </del>
      ) : (
        <span key={index}>{part.text}</span>
      ),
    );
  return (
    <div class="library-history-diff" aria-label={`Version ${version.number} against the text now`} tabIndex={0}>
      {titleChanges && <div class="library-history-diff-title">{parts(titleChanges)}</div>}
      <div class="library-history-diff-body">{parts(bodyChanges)}</div>
    </div>
  );
}

function MarkField({ version }: { version: Version }) {
  const { history } = useLibrary();
  const [name, setName] = useState(version.mark ?? '');
  useLayoutEffect(() => setName(version.mark ?? ''), [version.number, version.mark]);
  return (
    <form
      class="library-history-mark"
      onSubmit={(event) => {
        event.preventDefault();
        void history.mark(version.number, name);
      }}
    >
      <input
        class="library-history-mark-input"
        aria-label="Name of this version"
        placeholder="Name this version (kept for good)"
        value={name}
        onInput={(event) => setName(event.currentTarget.value)}
      />
      <button type="submit" class="library-btn">
        {version.mark && name.trim() === '' ? 'Unmark' : 'Mark'}
      </button>
    </form>
  );
}

export function HistoryPanel({ onClose }: { onClose: () => void }) {
  const { history, editor } = useLibrary();
  const { versions, chosen, loading } = useStore(history.store);
  const { detailTitle, detailBody } = useStore(editor.store);
  const panel = useRef<HTMLElement>(null);
  // The keyboard starts in the panel.
  useLayoutEffect(() => panel.current?.focus(), []);
  const version = versions.find((one) => one.number === chosen) ?? null;
  return (
    <section
      ref={panel}
      class="library-history"
      role="region"
      aria-label="History"
      tabIndex={-1}
      onKeyDown={(event) => {
        if (event.key !== 'Escape') return;
        event.preventDefault();
        event.stopPropagation();
        onClose();
      }}
    >
      <div class="library-history-header">
        <h2 class="library-history-heading">History</h2>
        <span class="library-history-legend">
          <del class="library-history-removed">struck</del>: only in the version · <ins class="library-history-added">underlined</ins>: added since
        </span>
        <button type="button" class="library-btn" onClick={onClose}>
          Close
        </button>
      </div>
      {loading ? null : versions.length === 0 ? (
        <p class="library-history-empty">No earlier versions yet. Each time you come back to this prompt and change it, the text before is kept here.</p>
      ) : (
        <div class="library-history-content">
          <ul class="library-history-list" aria-label="Versions">
            {versions.map((one) => {
              const summary = changeSummary(wordChanges(one.body, detailBody));
              return (
                <li key={one.number}>
                  <button
                    type="button"
                    class={`library-history-item${one.number === chosen ? ' chosen' : ''}`}
                    aria-current={one.number === chosen ? 'true' : undefined}
                    onClick={() => history.choose(one.number)}
                  >
                    <span class="library-history-item-when">
                      Version {one.number} · {one.saved_at}
                    </span>
                    <span class="library-history-item-change">{summary}</span>
                    {one.mark && <span class="library-history-item-mark">{one.mark}</span>}
                  </button>
                </li>
              );
            })}
          </ul>
          {version && (
            <div class="library-history-detail">
              <div class="library-history-actions">
                <span class="library-history-cause">
                  Written {version.saved_at}, {CAUSES[version.cause]} {version.replaced_at}
                </span>
                <button type="button" class="library-btn primary" onClick={() => void history.restore(version.number)}>
                  Restore this version
                </button>
                <button type="button" class="library-btn" onClick={() => void history.copy(version.number)}>
                  Copy
                </button>
              </div>
              <MarkField version={version} />
              <Differences version={version} title={detailTitle} body={detailBody} />
            </div>
          )}
        </div>
      )}
    </section>
  );
}
