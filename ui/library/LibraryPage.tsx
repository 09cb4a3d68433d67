export function LibraryPage() {
  return (
    <div class="library">
      <h1 class="library-placeholder">Corvella</h1>
    </div>
  );
}
