// The web view's own menu (Back, Reload …) has no place in the app: a right
// click shows it only in text fields, where Cut, Copy and Paste are useful,
// and the page's own menus take their clicks before this runs.
function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const field = target.closest('input, textarea, [contenteditable=""], [contenteditable="true"]');
  if (!field) return false;
  if (field instanceof HTMLInputElement) {
    return !['button', 'checkbox', 'radio', 'range', 'color', 'file', 'submit', 'reset', 'image'].includes(field.type);
  }
  return true;
}

export function suppressDefaultContextMenu(target: Document = document): void {
  target.addEventListener('contextmenu', (event) => {
    if (!isTextField(event.target)) event.preventDefault();
  });
}
