import { render } from 'preact';
// Connects at load, so that events from the shell reach the page from the start.
import '../shared/bridge';
import { SpotlightPage } from './SpotlightPage';

render(<SpotlightPage />, document.getElementById('root')!);
