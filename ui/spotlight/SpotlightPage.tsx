export function SpotlightPage() {
  return (
    <div class="spotlight">
      <p class="spotlight-placeholder">Prompt Search</p>
    </div>
  );
}
