export function PopoverPage() {
  return (
    <div class="tray">
      <p class="tray-placeholder">Corvella</p>
    </div>
  );
}
