// The bridge between a page and the native shell, free of browser globals so
// that it can be driven by fakes. `bridge.ts` wires it to the real window.

/** A call from the page: `{"id": n, "cmd": name, "args": {...}}`. */
export interface Call {
  id: number;
  cmd: string;
  args: Record<string, unknown>;
}

/** The native side's answer to one call, matched by `id`. */
export type Answer =
  | { id: number; ok: true; value: unknown }
  | { id: number; ok: false; error: string };

/** An event pushed by the native side: `{"event": name, "payload": p}`. */
export interface EventMessage {
  event: string;
  payload: unknown;
}

export const WINDOW_LABELS = ['main', 'popover', 'settings', 'spotlight'] as const;
export type WindowLabel = (typeof WINDOW_LABELS)[number];

export type EventHandler<T = unknown> = (payload: T) => void;
export type Unlisten = () => void;

/** One way of reaching the native side, set up by a Connector. */
export interface Link {
  send(call: Call): void;
  /** Settles once events can arrive (the event stream is open). */
  ready: Promise<void>;
}

/** Opens a Link; every answer and event that arrives goes to `deliver`. */
export type Connector = (deliver: (message: unknown) => void) => Link;

export interface Bridge {
  invoke<T = unknown>(cmd: string, args?: object): Promise<T>;
  listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<Unlisten>;
  /** Entry point for every message from the native side. */
  receive(message: unknown): void;
  /** The same for a message that arrives as JSON text (the web view's way). */
  receiveText(text: string): void;
  ready: Promise<void>;
}

/**
 * The window label is part of the page URL (`?label=main`). Without a valid
 * one, a page falls back to the window it is normally loaded in.
 */
export function windowLabelFromLocation(pathname: string, search: string): WindowLabel {
  const given = new URLSearchParams(search).get('label');
  if (given !== null && (WINDOW_LABELS as readonly string[]).includes(given)) {
    return given as WindowLabel;
  }
  const file = pathname.slice(pathname.lastIndexOf('/') + 1);
  if (file === 'settings.html') return 'settings';
  if (file === 'spotlight.html') return 'spotlight';
  return 'main';
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function createBridge(connect: Connector): Bridge {
  const pending = new Map<number, { resolve(value: unknown): void; reject(error: Error): void }>();
  // One entry per listen() call, so the same handler registered twice is
  // delivered twice and each unlisten removes only its own registration.
  const listeners = new Map<string, Set<{ handler: EventHandler }>>();
  let nextId = 1;

  function answer(message: Record<string, unknown>): void {
    const id = message.id as number;
    const call = pending.get(id);
    if (!call) {
      console.warn('Bridge answer for no pending call:', id);
      return;
    }
    pending.delete(id);
    if (message.ok === true) call.resolve(message.value ?? null);
    else call.reject(new Error(String(message.error ?? 'unknown error')));
  }

  function dispatch(event: string, payload: unknown): void {
    // Copied so that a handler which unlistens does not disturb this delivery.
    for (const entry of [...(listeners.get(event) ?? [])]) {
      try {
        entry.handler(payload);
      } catch (error) {
        console.error(`Listener for "${event}" failed:`, error);
      }
    }
  }

  function receive(message: unknown): void {
    if (isRecord(message) && typeof message.id === 'number') {
      answer(message);
      return;
    }
    if (isRecord(message) && typeof message.event === 'string') {
      dispatch(message.event, message.payload ?? null);
      return;
    }
    console.warn('Ignoring bridge message:', message);
  }

  // The web view hands answers over as text: parsing JSON is far cheaper for
  // the page than compiling the same answer as script source.
  function receiveText(text: string): void {
    let message: unknown;
    try {
      message = JSON.parse(text);
    } catch {
      console.warn('Ignoring malformed bridge message:', String(text).slice(0, 200));
      return;
    }
    receive(message);
  }

  const link = connect(receive);

  function invoke<T>(cmd: string, args: object = {}): Promise<T> {
    const id = nextId++;
    return new Promise<T>((resolve, reject) => {
      pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
      try {
        link.send({ id, cmd, args: args as Record<string, unknown> });
      } catch (error) {
        pending.delete(id);
        reject(new Error(errorText(error)));
      }
    });
  }

  function listen<T>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
    let entries = listeners.get(event);
    if (!entries) {
      entries = new Set();
      listeners.set(event, entries);
    }
    const entry = { handler: handler as EventHandler };
    entries.add(entry);
    return Promise.resolve(() => {
      entries.delete(entry);
    });
  }

  return { invoke, listen, receive, receiveText, ready: link.ready };
}

/** The web view's script message handler, `window.webkit.messageHandlers.corvella`. */
export interface WebKitMessageHandler {
  postMessage(message: string): void;
}

/**
 * In the web view, calls go out through the script message handler and the
 * native side answers by calling `window.__corvella.receiveText(text)` with
 * the message as JSON text, which `bridge.ts` points at the bridge's
 * `receiveText`.
 */
export function webkitConnector(handler: WebKitMessageHandler): Connector {
  return () => ({
    send(call) {
      handler.postMessage(JSON.stringify(call));
    },
    ready: Promise.resolve(),
  });
}

/** The part of EventSource the HTTP transport uses. */
export interface EventSourceLike {
  addEventListener(type: 'open', listener: () => void): void;
  addEventListener(type: 'message', listener: (event: { data: string }) => void): void;
}

export interface HttpHost {
  fetch(url: string, init: { method: string; headers: Record<string, string>; body: string }): Promise<{
    status: number;
    text(): Promise<string>;
  }>;
  EventSource: new (url: string) => EventSourceLike;
}

/**
 * The test harness speaks the bridge over HTTP on the page's own origin:
 * calls are POSTed to /invoke, events arrive as server-sent events.
 */
export function httpConnector(label: WindowLabel, host: HttpHost): Connector {
  return (deliver) => {
    const query = `label=${encodeURIComponent(label)}`;
    const events = new host.EventSource(`/events?${query}`);
    const ready = new Promise<void>((resolve) => events.addEventListener('open', () => resolve()));
    events.addEventListener('message', (event) => {
      try {
        deliver(JSON.parse(event.data));
      } catch {
        console.warn('Ignoring malformed bridge event:', event.data);
      }
    });

    async function post(call: Call): Promise<unknown> {
      const response = await host.fetch(`/invoke?${query}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(call),
      });
      const text = await response.text();
      try {
        return JSON.parse(text);
      } catch {
        throw new Error(`HTTP ${response.status}: ${text.slice(0, 200)}`);
      }
    }

    function fail(call: Call, error: string): void {
      deliver({ id: call.id, ok: false, error } satisfies Answer);
    }

    return {
      send(call) {
        post(call).then(
          (answer) => {
            // The response belongs to this call whatever it says; one that
            // names another id would otherwise leave the call pending forever.
            if (isRecord(answer) && answer.id === call.id) deliver(answer);
            else fail(call, `Malformed answer to ${call.cmd}: ${JSON.stringify(answer).slice(0, 200)}`);
          },
          (error: unknown) => fail(call, errorText(error)),
        );
      },
      ready,
    };
  };
}
