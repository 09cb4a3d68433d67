// The update flow of the library page: the check at start and the install
// with progress, over the shell's updater and process services.
import { logFailure } from '../../shared/failure-log';
import type { Routes } from '../../shared/routes';

export interface UpdateInfo {
  available: boolean;
  version?: string;
  body?: string | null;
}

export interface ProgressReport {
  percent: number;
  /** Bytes; absent when the server announced no length. */
  total?: number;
  downloaded: number;
  phase: 'downloading' | 'installing';
}


type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished'; data: Record<string, never> };

export interface UpdaterBridge {
  updater: Routes['updater'];
  listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void>;
}

export const UPDATE_PROGRESS_EVENT = 'update-progress';

/** A failure the page raises itself; its message is shown as it is. */
export class PageUpdateError extends Error {}

export async function checkForUpdate(bridge: UpdaterBridge): Promise<UpdateInfo> {
  try {
    const update = await bridge.updater.check();
    if (!update) return { available: false };
    return { available: true, version: update.version, body: update.body };
  } catch (error) {
    logFailure('Update check')(error);
    return { available: false };
  }
}

/** Turns the download events into progress reports, keeping the running total. */
export function progressTracker(report: (progress: ProgressReport) => void) {
  let total = 0;
  let downloaded = 0;
  const send = (percent: number, phase: ProgressReport['phase']) =>
    report({ percent, downloaded, phase, ...(total > 0 ? { total } : {}) });
  return (message: DownloadEvent) => {
    if (message.event === 'Started') {
      total = message.data.contentLength ?? 0;
      downloaded = 0;
      send(0, 'downloading');
    } else if (message.event === 'Progress') {
      downloaded += message.data.chunkLength;
      send(total > 0 ? Math.min(100, Math.round((downloaded * 100) / total)) : 0, 'downloading');
    } else if (message.event === 'Finished') {
      send(100, 'installing');
    }
  };
}

/** Runs the whole install and ends with the restart; settles only by failing. */
export async function installUpdate(
  bridge: UpdaterBridge,
  onProgress: (progress: ProgressReport) => void,
): Promise<void> {
  const update = await bridge.updater.check();
  if (!update) throw new PageUpdateError('No update available');
  const track = progressTracker(onProgress);
  const unlisten = await bridge.listen<DownloadEvent>(UPDATE_PROGRESS_EVENT, track);
  try {
    await bridge.updater.downloadAndInstall();
  } finally {
    unlisten();
  }
  await bridge.updater.restart();
}

/** "42% of 18MB", "0%" without a length, or the install phase's text. */
export function progressText(progress: ProgressReport): string {
  if (progress.phase === 'installing') return 'Installing update...';
  const size = progress.total !== undefined ? ` of ${Math.round(progress.total / 1024 / 1024)}MB` : '';
  return `${progress.percent}%${size}`;
}

export function failureText(error: unknown): string {
  return error instanceof PageUpdateError ? error.message : 'Update failed';
}
