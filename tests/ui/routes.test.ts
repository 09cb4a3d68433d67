// The typed wrappers against the list of route names the native side is held
// to: every listed route has exactly one wrapper, and no wrapper calls a name
// that is not listed.
import { describe, expect, it } from 'vitest';
import { ROUTE_NAMES, createRoutes } from '../../ui/shared/routes';

type Wrapper = (...args: unknown[]) => Promise<unknown>;

/** Calls every wrapper once and answers, per wrapper, the route names it sent. */
function sentByEachWrapper(): Map<string, string[]> {
  let sent: string[] = [];
  const routes = createRoutes(async (cmd) => {
    sent.push(cmd);
    return null;
  });
  const byWrapper = new Map<string, string[]>();
  for (const [group, wrappers] of Object.entries(routes)) {
    for (const [name, wrapper] of Object.entries(wrappers as Record<string, Wrapper>)) {
      sent = [];
      // Objects stand in for every argument: enough for the wrappers to build their call.
      void wrapper(...Array.from({ length: wrapper.length }, () => ({})));
      byWrapper.set(`${group}.${name}`, sent);
    }
  }
  return byWrapper;
}

describe('route wrappers', () => {
  const byWrapper = sentByEachWrapper();

  it('each wrapper sends exactly one call', () => {
    const notOne = [...byWrapper].filter(([, sent]) => sent.length !== 1).map(([wrapper]) => wrapper);
    expect(notOne).toEqual([]);
  });

  it('every listed route has exactly one wrapper, and every wrapper a listed route', () => {
    const routed = [...byWrapper.values()].flat();
    expect(new Set(ROUTE_NAMES).size).toBe(ROUTE_NAMES.length);
    expect([...routed].sort()).toEqual([...ROUTE_NAMES].sort());
  });
});
