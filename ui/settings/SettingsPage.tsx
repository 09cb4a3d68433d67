export function SettingsPage() {
  return (
    <div class="settings">
      <h1 class="settings-placeholder">Settings</h1>
    </div>
  );
}
