// The panel's look, dark unless the library's theme is light; every class carries the spotlight- prefix.
// Its colours that the popover shares come from shared/tokens.css.
export const spotlightStyles = `
html, body { margin: 0; background: transparent; }
.spotlight {
  position: fixed; inset: 0; display: flex; flex-direction: column; box-sizing: border-box;
  background: #1d171c; color: var(--panel-fg);
  font-family: var(--ui-font); font-size: 13px;
  border-radius: 16px; overflow: hidden; cursor: grab; user-select: none; -webkit-user-select: none;
}
.spotlight *, .spotlight *::before, .spotlight *::after { box-sizing: border-box; }
.spotlight-search-bar {
  display: flex; align-items: center; gap: 12px; padding: 14px 18px; flex: none;
  border-bottom: 1px solid rgba(255, 255, 255, 0.08);
}
.spotlight-search-icon { width: 20px; height: 20px; flex: none; color: var(--panel-muted); }
.spotlight-search-input {
  flex: 1; min-width: 0; border: none; background: transparent; outline: none; padding: 0;
  color: var(--panel-fg); font-family: inherit; font-size: 18px; font-weight: 400;
  user-select: text; -webkit-user-select: text;
}
.spotlight-search-input::placeholder { color: var(--panel-faint); }
.spotlight-section-header {
  display: flex; justify-content: space-between; align-items: center; padding: 8px 18px 4px; flex: none;
}
.spotlight-section-label {
  font-size: 11px; font-weight: 600; text-transform: uppercase; letter-spacing: 0.04em; color: var(--panel-muted);
}
.spotlight-refresh-btn {
  border: none; background: none; color: var(--panel-muted); font-family: inherit; font-size: 11px; font-weight: 500;
  padding: 2px 6px; border-radius: 6px; cursor: pointer;
}
.spotlight-refresh-btn:hover { color: var(--panel-secondary); background: rgba(255, 255, 255, 0.06); }
.spotlight-results { list-style: none; margin: 0; padding: 4px 8px; flex: 1; overflow-y: auto; }
.spotlight-result-item {
  display: flex; align-items: center; gap: 12px; width: 100%; padding: 10px 12px; border: none;
  border-radius: 10px; background: transparent; color: var(--panel-fg); font-family: inherit; font-size: 14px;
  font-weight: 500; text-align: left; cursor: pointer; transition: background 0.1s;
}
.spotlight-result-item.active { background: rgba(255, 255, 255, 0.08); }
.spotlight-result-icon { width: 14px; height: 14px; flex: none; }
.spotlight-result-text { flex: 1; min-width: 0; display: flex; flex-direction: column; gap: 2px; }
.spotlight-result-title { min-width: 0; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.spotlight-result-snippet {
  min-width: 0; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; font-size: 12px; font-weight: 400;
  color: var(--panel-muted);
}
.spotlight-result-item mark { background: rgba(255, 204, 0, 0.35); color: inherit; border-radius: 2px; }
.spotlight-result-shortcut { display: flex; gap: 4px; opacity: 0; transition: opacity 0.15s; }
.spotlight-result-item.active .spotlight-result-shortcut { opacity: 1; }
.spotlight-empty { flex: 1; text-align: center; color: var(--panel-faint); font-size: 14px; padding: 32px 18px; }
.spotlight-spacer { flex: 1; }
.spotlight-footer {
  display: flex; justify-content: flex-end; align-items: center; gap: 20px; padding: 10px 18px; flex: none;
  border-top: 1px solid rgba(255, 255, 255, 0.08);
}
.spotlight-action { display: flex; align-items: center; gap: 6px; }
.spotlight-action-label { color: var(--panel-muted); font-size: 12px; font-weight: 500; }
.spotlight-kbd {
  display: inline-flex; align-items: center; justify-content: center; min-width: 22px; height: 22px;
  padding: 0 5px; border-radius: 6px; background: var(--panel-hover); color: var(--panel-secondary);
  font-family: var(--ui-font); font-size: 11px; font-weight: 600;
  line-height: 1;
}
/* The fill-in form that takes the list's place when a prompt asks for values. */
.spotlight-form { flex: 1; min-height: 0; display: flex; flex-direction: column; }
.spotlight-form-header { display: flex; align-items: center; gap: 10px; padding: 10px 18px 6px; flex: none; }
.spotlight-form-title {
  flex: 1; min-width: 0; font-size: 14px; font-weight: 600; white-space: nowrap; overflow: hidden; text-overflow: ellipsis;
}
.spotlight-form-fields { flex: 1; min-height: 0; overflow-y: auto; padding: 2px 18px 10px; cursor: default; }
.spotlight-form-field { display: flex; align-items: center; gap: 12px; padding: 4px 0; }
.spotlight-form-label {
  flex: none; width: 140px; color: var(--panel-muted); font-size: 12px; font-weight: 600;
  white-space: nowrap; overflow: hidden; text-overflow: ellipsis;
}
.spotlight-form-input {
  flex: 1; min-width: 0; height: 32px; padding: 0 10px; border-radius: 8px;
  border: 1px solid rgba(255, 255, 255, 0.1); background: rgba(255, 255, 255, 0.06); outline: none;
  color: var(--panel-fg); font-family: inherit; font-size: 14px; user-select: text; -webkit-user-select: text;
}
.spotlight-form-input:focus { border-color: var(--accent); background: rgba(255, 255, 255, 0.08); }
/* The light theme, when the library window's choice is light. */
.spotlight[data-theme='light'] { background: #ffffff; }
.spotlight[data-theme='light'] .spotlight-search-bar { border-bottom-color: rgba(0, 0, 0, 0.08); }
.spotlight[data-theme='light'] .spotlight-footer { border-top-color: rgba(0, 0, 0, 0.08); }
.spotlight[data-theme='light'] .spotlight-result-item.active,
.spotlight[data-theme='light'] .spotlight-refresh-btn:hover { background: rgba(0, 0, 0, 0.06); }
.spotlight[data-theme='light'] .spotlight-form-input { border-color: rgba(0, 0, 0, 0.12); background: rgba(0, 0, 0, 0.03); }
.spotlight[data-theme='light'] .spotlight-form-input:focus { border-color: var(--accent); background: #ffffff; }
`;
