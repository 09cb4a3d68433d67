// The update flow's routines with a fake bridge: the progress arithmetic and
// the order of the updater calls.
import { describe, expect, it, vi } from 'vitest';
import {
  PageUpdateError,
  checkForUpdate,
  failureText,
  installUpdate,
  progressText,
  progressTracker,
  type ProgressReport,
  type UpdaterBridge,
} from '../../ui/library/update/update-flow';
import { createRoutes } from '../../ui/shared/routes';

const release = { version: '0.4.0', body: null, date: null, current_version: '0.3.0' };

function fakeBridge(answers: Record<string, () => unknown>, events: unknown[] = []) {
  const calls: string[] = [];
  let handler: ((payload: unknown) => void) | null = null;
  const bridge: UpdaterBridge = {
    updater: createRoutes(async (cmd: string) => {
      calls.push(cmd);
      if (cmd === 'updater.download_and_install') for (const event of events) handler?.(event);
      const answer = answers[cmd];
      return answer ? answer() : null;
    }).updater,
    listen: vi.fn(async (_event: string, h: (payload: never) => void) => {
      handler = h as (payload: unknown) => void;
      return () => (handler = null);
    }),
  };
  return { bridge, calls, listening: () => handler !== null };
}

describe('progress', () => {
  it('keeps a running total and rounds the percentage', () => {
    const reports: ProgressReport[] = [];
    const track = progressTracker((r) => reports.push(r));
    track({ event: 'Started', data: { contentLength: 1000 } });
    track({ event: 'Progress', data: { chunkLength: 4 } });
    track({ event: 'Progress', data: { chunkLength: 1 } });
    track({ event: 'Progress', data: { chunkLength: 2000 } });
    track({ event: 'Finished', data: {} });
    expect(reports.map((r) => [r.percent, r.downloaded, r.phase])).toEqual([
      [0, 0, 'downloading'],
      [0, 4, 'downloading'],
      [1, 5, 'downloading'],
      [100, 2005, 'downloading'],
      [100, 2005, 'installing'],
    ]);
    expect(reports.every((r) => r.total === 1000)).toBe(true);
  });

  it('without a length stays at 0 and carries no total', () => {
    const reports: ProgressReport[] = [];
    const track = progressTracker((r) => reports.push(r));
    track({ event: 'Started', data: { contentLength: null } });
    track({ event: 'Progress', data: { chunkLength: 500 } });
    expect(reports).toEqual([
      { percent: 0, downloaded: 0, phase: 'downloading' },
      { percent: 0, downloaded: 500, phase: 'downloading' },
    ]);
  });

  it.each([
    [{ percent: 42, total: 18_874_368, downloaded: 1, phase: 'downloading' }, '42% of 18MB'],
    [{ percent: 7, total: 500_000, downloaded: 1, phase: 'downloading' }, '7% of 0MB'],
    [{ percent: 7, total: 524_288, downloaded: 1, phase: 'downloading' }, '7% of 1MB'],
    [{ percent: 0, downloaded: 10, phase: 'downloading' }, '0%'],
    [{ percent: 100, total: 10, downloaded: 10, phase: 'installing' }, 'Installing update...'],
  ] as [ProgressReport, string][])('shows %o as %s', (report, text) => {
    expect(progressText(report)).toBe(text);
  });
});

describe('checkForUpdate', () => {
  it('answers the release, none, or none after logging a failure', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await checkForUpdate(fakeBridge({ 'updater.check': () => release }).bridge)).toEqual({
      available: true,
      version: '0.4.0',
      body: null,
    });
    expect(await checkForUpdate(fakeBridge({ 'updater.check': () => null }).bridge)).toEqual({ available: false });
    expect(error).toHaveBeenCalledTimes(0);
    const failing = fakeBridge({
      'updater.check': () => {
        throw new Error('status 500');
      },
    });
    expect(await checkForUpdate(failing.bridge)).toEqual({ available: false });
    expect(error).toHaveBeenCalledWith('Update check failed:', expect.any(Error));
    error.mockRestore();
  });
});

describe('installUpdate', () => {
  it('checks again, downloads with progress, stops listening and restarts', async () => {
    const reports: ProgressReport[] = [];
    const fake = fakeBridge({ 'updater.check': () => release }, [
      { event: 'Started', data: { contentLength: 10 } },
      { event: 'Progress', data: { chunkLength: 10 } },
      { event: 'Finished', data: {} },
    ]);
    await installUpdate(fake.bridge, (r) => reports.push(r));
    expect(fake.calls).toEqual(['updater.check', 'updater.download_and_install', 'process.restart']);
    expect(reports.map((r) => r.percent)).toEqual([0, 100, 100]);
    expect(fake.listening()).toBe(false);
  });

  it('fails with the page\'s own text when the release is gone, and the updater\'s failure otherwise', async () => {
    const gone = fakeBridge({ 'updater.check': () => null });
    const error = await installUpdate(gone.bridge, () => {}).catch((e) => e);
    expect(error).toBeInstanceOf(PageUpdateError);
    expect(failureText(error)).toBe('No update available');
    expect(gone.calls).toEqual(['updater.check']);

    const bad = fakeBridge({
      'updater.check': () => release,
      'updater.download_and_install': () => {
        throw new Error('the signature was made with another key');
      },
    });
    const failure = await installUpdate(bad.bridge, () => {}).catch((e) => e);
    expect(failureText(failure)).toBe('Update failed');
    expect(bad.calls.includes('process.restart')).toBe(false);
    expect(bad.listening()).toBe(false);
  });
});
