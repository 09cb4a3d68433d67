import { describe, expect, it, vi } from 'vitest';
import {
  createBridge,
  httpConnector,
  webkitConnector,
  windowLabelFromLocation,
  type Call,
  type Connector,
  type EventSourceLike,
  type HttpHost,
} from '../../ui/shared/bridge-client';

// A connector that records what the bridge sends and lets the test play the native side.
function fakeNative() {
  const sent: Call[] = [];
  let deliver: (message: unknown) => void = () => {};
  const connect: Connector = (d) => {
    deliver = d;
    return { send: (call) => void sent.push(call), ready: Promise.resolve() };
  };
  return { sent, connect, deliver: (message: unknown) => deliver(message) };
}

describe('calls', () => {
  it('settles each call with the answer that names it, whatever the order', async () => {
    const native = fakeNative();
    const bridge = createBridge(native.connect);

    const tag = bridge.invoke('store.get_or_create_tag', { name: ' ' });
    const count = bridge.invoke('store.count_prompts', { collection_id: null });
    const hide = bridge.invoke('window.hide');

    expect(native.sent.map(({ cmd, args }) => ({ cmd, args }))).toEqual([
      { cmd: 'store.get_or_create_tag', args: { name: ' ' } },
      { cmd: 'store.count_prompts', args: { collection_id: null } },
      { cmd: 'window.hide', args: {} },
    ]);
    const [tagId, countId, hideId] = native.sent.map((call) => call.id);
    expect(new Set([tagId, countId, hideId]).size).toBe(3);

    native.deliver({ id: hideId, ok: true, value: null });
    native.deliver({ id: tagId, ok: false, error: 'Tag name is empty' });
    native.deliver({ id: countId, ok: true, value: 7 });

    await expect(hide).resolves.toBeNull();
    await expect(tag).rejects.toThrow(new Error('Tag name is empty'));
    await expect(count).resolves.toBe(7);
  });

  it('ignores answers for no pending call and unknown messages', async () => {
    const native = fakeNative();
    const bridge = createBridge(native.connect);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});

    const call = bridge.invoke('get_autostart');
    const { id } = native.sent[0]!;
    for (const stray of [{ id: id + 1, ok: true, value: 1 }, { hello: 1 }, 'text', null, 42]) {
      native.deliver(stray);
    }
    native.deliver({ id, ok: true, value: true });
    native.deliver({ id, ok: true, value: false }); // a repeat must not resettle it

    await expect(call).resolves.toBe(true);
    expect(warn).toHaveBeenCalledTimes(6);
    warn.mockRestore();
  });

  it('rejects a call the transport cannot send', async () => {
    const bridge = createBridge(() => ({
      send: () => {
        throw new Error('no handler');
      },
      ready: Promise.resolve(),
    }));
    await expect(bridge.invoke('window.hide')).rejects.toThrow('no handler');
  });
});

describe('events', () => {
  it('reach every listener of their name until it unlistens', async () => {
    const native = fakeNative();
    const bridge = createBridge(native.connect);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const got: string[] = [];
    const record = (who: string) => (payload: unknown) => void got.push(`${who}:${JSON.stringify(payload)}`);

    const stopA = await bridge.listen('focus-changed', record('a'));
    await bridge.listen('focus-changed', () => {
      throw new Error('listener bug');
    });
    await bridge.listen('focus-changed', record('b'));
    const stopA2 = await bridge.listen('focus-changed', record('a'));
    await bridge.listen('spotlight-shown', record('s'));

    native.deliver({ event: 'focus-changed', payload: true });
    native.deliver({ event: 'spotlight-shown' });
    stopA();
    stopA(); // twice is harmless and leaves the second registration alone
    native.deliver({ event: 'focus-changed', payload: false });
    stopA2();
    native.deliver({ event: 'focus-changed', payload: true });
    native.deliver({ event: 'nobody-listens', payload: 1 });

    expect(got).toEqual([
      'a:true', 'b:true', 'a:true', 's:null',
      'b:false', 'a:false',
      'b:true',
    ]);
    expect(error).toHaveBeenCalledTimes(3);
    error.mockRestore();
  });

  it('apply listeners added or removed during a delivery from the next event on', async () => {
    const native = fakeNative();
    const bridge = createBridge(native.connect);
    const got: string[] = [];
    let stopSecond = () => {};
    let addedThird = false;
    await bridge.listen('open-new-prompt', () => {
      got.push('first');
      stopSecond();
      if (addedThird) return;
      addedThird = true;
      void bridge.listen('open-new-prompt', () => void got.push('third'));
    });
    stopSecond = await bridge.listen('open-new-prompt', () => void got.push('second'));

    native.deliver({ event: 'open-new-prompt', payload: null });
    native.deliver({ event: 'open-new-prompt', payload: null });

    expect(got).toEqual(['first', 'second', 'first', 'third']);
  });
});

describe('window label', () => {
  it.each([
    ['/index.html', '?label=main', 'main'],
    ['/index.html', '?label=popover', 'popover'],
    ['/index.html', '?x=1&label=spotlight', 'spotlight'],
    ['/index.html', '', 'main'],
    ['/', '', 'main'],
    ['/index.html', '?label=Popover', 'main'],
    ['/settings.html', '', 'settings'],
    ['/settings.html', '?label=bogus', 'settings'],
    ['/spotlight.html', '', 'spotlight'],
    ['/spotlight.html', '?label=spotlight', 'spotlight'],
  ])('%s%s is %s', (pathname, search, label) => {
    expect(windowLabelFromLocation(pathname, search)).toBe(label);
  });
});

describe('web-view transport', () => {
  it('posts each call as JSON text to the message handler', async () => {
    const posted: string[] = [];
    const bridge = createBridge(webkitConnector({ postMessage: (text) => void posted.push(text) }));

    const call = bridge.invoke('set_autostart', { enabled: true });

    expect(posted).toHaveLength(1);
    const message = JSON.parse(posted[0]!);
    expect(message).toEqual({ id: expect.any(Number), cmd: 'set_autostart', args: { enabled: true } });
    bridge.receive({ id: message.id, ok: true, value: null });
    await expect(call).resolves.toBeNull();
  });
});

describe('answers delivered as JSON text', () => {
  it('settles calls and delivers events from text exactly as from objects, and drops malformed text', async () => {
    const posted: string[] = [];
    const bridge = createBridge(webkitConnector({ postMessage: (text) => void posted.push(text) }));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const events: unknown[] = [];
    await bridge.listen('prompts-changed', (payload) => void events.push(payload));

    const list = bridge.invoke('store.list_prompts', {});
    const failing = bridge.invoke('store.delete_prompt', { id: 1 });
    const [listId, failingId] = posted.map((text) => JSON.parse(text).id as number);
    // Text the native side may send: unicode, escapes and a large array.
    const rows = Array.from({ length: 2000 }, (_, i) => ({ id: i, title: `Prompt ${i} \u00e9 "q"`, body: 'a\nb' }));
    for (const bad of ['', '{', 'window.__corvella', '{"id": }']) bridge.receiveText(bad);
    bridge.receiveText(JSON.stringify({ event: 'prompts-changed', payload: { reason: 'é' } }));
    bridge.receiveText(JSON.stringify({ id: failingId, ok: false, error: 'Prompt not found' }));
    bridge.receiveText(JSON.stringify({ id: listId, ok: true, value: rows }));

    await expect(list).resolves.toEqual(rows);
    await expect(failing).rejects.toThrow('Prompt not found');
    expect(events).toEqual([{ reason: 'é' }]);
    expect(warn).toHaveBeenCalledTimes(4);
    warn.mockRestore();
  });
});

describe('HTTP transport', () => {
  class FakeEventSource implements EventSourceLike {
    static last: FakeEventSource;
    readonly handlers: Record<string, ((event: { data: string }) => void)[]> = {};
    constructor(readonly url: string) {
      FakeEventSource.last = this;
    }
    addEventListener(type: string, listener: (event: { data: string }) => void) {
      (this.handlers[type] ??= []).push(listener);
    }
    emit(type: string, data = '') {
      for (const handler of this.handlers[type] ?? []) handler({ data });
    }
  }

  function httpBridge(respond: (url: string, body: string) => Promise<{ status: number; body: string }>) {
    const requests: { url: string; method: string; body: string }[] = [];
    const host: HttpHost = {
      fetch: async (url, init) => {
        requests.push({ url, method: init.method, body: init.body });
        const { status, body } = await respond(url, init.body);
        return { status, text: async () => body };
      },
      EventSource: FakeEventSource,
    };
    return { bridge: createBridge(httpConnector('popover', host)), requests };
  }

  const echoAnswer = async (_url: string, body: string) => {
    const { id, args } = JSON.parse(body);
    return { status: 200, body: JSON.stringify({ id, ok: true, value: args }) };
  };

  it('posts calls to /invoke with the label and resolves with the answer body', async () => {
    const { bridge, requests } = httpBridge(echoAnswer);

    await expect(bridge.invoke('store.search_tags', { text: 'a b' })).resolves.toEqual({ text: 'a b' });
    expect(requests).toEqual([
      { url: '/invoke?label=popover', method: 'POST', body: expect.stringContaining('"cmd":"store.search_tags"') },
    ]);
  });

  it('takes events from the event stream once it is open', async () => {
    const { bridge } = httpBridge(echoAnswer);
    const source = FakeEventSource.last;
    expect(source.url).toBe('/events?label=popover');

    let opened = false;
    void bridge.ready.then(() => (opened = true));
    await Promise.resolve();
    expect(opened).toBe(false);
    source.emit('open');
    await bridge.ready;

    const got: unknown[] = [];
    await bridge.listen('spotlight-shown', (payload) => void got.push(payload));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    source.emit('message', '{"event":"spotlight-shown","payload":null}');
    source.emit('message', 'not json');
    source.emit('message', '{"event":"spotlight-shown","payload":{"n":2}}');
    warn.mockRestore();

    expect(got).toEqual([null, { n: 2 }]);
  });

  type Respond = Parameters<typeof httpBridge>[0];
  it.each<[string, Respond, string]>([
    ['the request fails', () => Promise.reject(new TypeError('Failed to fetch')), 'Failed to fetch'],
    ['the body is not JSON', async () => ({ status: 502, body: 'Bad Gateway' }), 'HTTP 502: Bad Gateway'],
    ['the answer names another call', async () => ({ status: 200, body: '{"id":-1,"ok":true,"value":1}' }), 'Malformed answer to window.hide'],
    ['the answer is an error', async () => ({ status: 200, body: '{"id":1,"ok":false,"error":"unknown command: window.hide"}' }), 'unknown command: window.hide'],
  ])('rejects the call when %s', async (_case, respond, message) => {
    const { bridge } = httpBridge(respond);
    await expect(bridge.invoke('window.hide')).rejects.toThrow(message);
  });
});
