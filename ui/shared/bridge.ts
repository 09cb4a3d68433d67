// The page's connection to the native shell. Importing this module connects:
// in the application's web view through WebKit's script message handler, in
// the test harness over HTTP on the page's own origin.
import {
  createBridge,
  httpConnector,
  webkitConnector,
  windowLabelFromLocation,
  type EventHandler,
  type Unlisten,
  type WebKitMessageHandler,
  type WindowLabel,
} from './bridge-client';
import { createRoutes } from './routes';

export type { EventHandler, Unlisten, WindowLabel } from './bridge-client';

/** What the native side (and scripts run by tests and benchmarks) reach as `window.__corvella`. */
export interface CorvellaGlobal {
  receive(message: unknown): void;
  /** How the web view delivers: one answer or event as JSON text. */
  receiveText(text: string): void;
  invoke<T = unknown>(cmd: string, args?: object): Promise<T>;
  listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten>;
  /** Settles once events can reach this page. */
  eventsReady(): Promise<void>;
  label: WindowLabel;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { corvella?: WebKitMessageHandler } };
    __corvella?: CorvellaGlobal;
  }
}

const label = windowLabelFromLocation(window.location.pathname, window.location.search);
const handler = window.webkit?.messageHandlers?.corvella;
const bridge = createBridge(
  handler
    ? webkitConnector(handler)
    : httpConnector(label, { fetch: window.fetch.bind(window), EventSource: window.EventSource }),
);

window.__corvella = {
  receive: bridge.receive,
  receiveText: bridge.receiveText,
  invoke: bridge.invoke,
  listen: bridge.listen,
  eventsReady: () => bridge.ready,
  label,
};

/** Every route the shell answers, one typed wrapper each; the only way pages call the shell. */
export const routes = createRoutes(bridge.invoke);

/**
 * Registers a handler for an application event or one of this window's events
 * (`focus-changed` with a boolean, `close-requested`).
 */
export const listen: <T = unknown>(event: string, handler: EventHandler<T>) => Promise<Unlisten> =
  bridge.listen;

/** Operations on the window this page runs in. */
export const currentWindow = {
  label: (): WindowLabel => label,
  ...routes.window,
};

export const writeClipboardText = routes.clipboard.writeText;
