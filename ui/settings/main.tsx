import { render } from 'preact';
// Connects at load, so that events from the shell reach the page from the start.
import '../shared/bridge';
import { suppressDefaultContextMenu } from '../shared/no-context-menu';
import { followDesktopFont } from '../shared/desktop-look';
import { SettingsPage } from './SettingsPage';

suppressDefaultContextMenu();
followDesktopFont();
render(<SettingsPage />, document.getElementById('root')!);
