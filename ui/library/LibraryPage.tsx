import { currentWindow } from '../shared/bridge';
import { dragRegion } from '../shared/drag-region';

export function LibraryPage() {
  return (
    <div class="library" style={{ height: '100vh' }} {...dragRegion(currentWindow)}>
      <h1 class="library-placeholder">Corvella</h1>
    </div>
  );
}
