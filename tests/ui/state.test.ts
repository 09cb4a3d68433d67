// The stores every page keeps its state in.
import { describe, expect, it, vi } from 'vitest';
import { createStore } from '../../ui/shared/state';

describe('createStore', () => {
  it('replaces only the given fields and tells each follower once per change', () => {
    const store = createStore({ a: 1, b: 'x' });
    const follower = vi.fn(() => store.get());
    store.subscribe(follower);
    store.set({ a: 2 });
    expect(store.get()).toEqual({ a: 2, b: 'x' });
    expect(follower).toHaveBeenCalledTimes(1);
    expect(follower.mock.results[0]!.value).toEqual({ a: 2, b: 'x' });
  });

  it('a change made by a follower is seen by every follower, and an ended follower hears nothing', () => {
    const store = createStore({ n: 0 });
    const seen: number[] = [];
    store.subscribe(() => {
      if (store.get().n === 1) store.set({ n: 2 });
    });
    const stop = store.subscribe(() => seen.push(store.get().n));
    store.set({ n: 1 });
    expect(store.get().n).toBe(2);
    expect(seen.at(-1)).toBe(2);
    stop();
    store.set({ n: 3 });
    expect(seen.at(-1)).toBe(2);
  });

  it('each set makes a new state object, so followers can compare by identity', () => {
    const store = createStore({ list: [1] });
    const before = store.get();
    store.set({});
    expect(store.get() === before).toBe(false);
    expect(store.get().list).toBe(before.list);
  });
});
