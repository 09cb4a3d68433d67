// Starts the test harness (the real dispatcher and store over HTTP) and a
// headless Chromium for the end-to-end tests.
//
//   CORVELLA_HARNESS=/path/to/corvella-harness node --test tests/e2e/
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createRequire } from 'node:module';
import { createInterface } from 'node:readline';
import { after, before, test as nodeTest } from 'node:test';

// playwright-core is installed with the UI's packages.
const require = createRequire(new URL('../../ui/package.json', import.meta.url));
const { chromium } = require('playwright-core');

// Generous: on a loaded two-core machine the harness may be slow to come up.
const START_TIMEOUT_MS = 30_000;

/** `extraArgs` go to the harness after its port, e.g. ['--seed-prompts', '10000']. */
export async function startHarness(extraArgs = []) {
  const binary = process.env.CORVELLA_HARNESS;
  if (!binary) throw new Error('Set CORVELLA_HARNESS to the corvella-harness executable');

  const child = spawn(binary, ['--port', '0', ...extraArgs], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const firstLine = new Promise((resolve, reject) => {
    lines.once('line', resolve);
    child.once('error', reject);
    child.once('exit', (code, signal) => reject(new Error(`harness exited (${code ?? signal}) before listening`)));
  });
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error('harness did not report its address in time')), START_TIMEOUT_MS);
  });

  let url;
  try {
    const line = await Promise.race([firstLine, timeout]);
    const match = /^listening on (http:\/\/127\.0\.0\.1:\d+)\/?$/.exec(line);
    if (!match) throw new Error(`unexpected first line from the harness: ${line}`);
    url = match[1];
  } catch (error) {
    child.kill('SIGKILL');
    throw error;
  } finally {
    clearTimeout(timer);
  }
  // Keep reading, or a chatty harness would block on a full pipe.
  lines.on('line', (line) => process.stderr.write(`[harness] ${line}\n`));

  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve(code ?? signal)));

  return {
    url,
    /** Settles with the exit status (or signal) once the harness process has ended. */
    exited,
    /** POSTs a JSON body to a test endpoint; answers the JSON reply. */
    async post(path, body) {
      const response = await fetch(`${url}${path}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
      });
      if (!response.ok) throw new Error(`${path}: HTTP ${response.status} ${await response.text()}`);
      return response.json();
    },
    /** Sends an event from the shell side to every page. */
    async emit(event, payload) {
      const response = await fetch(`${url}/test/emit`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ event, payload }),
      });
      if (!response.ok) throw new Error(`emit ${event}: HTTP ${response.status} ${await response.text()}`);
    },
    /**
     * Moves the store's clock (SQLite's 'now') forward: the store stamps to the
     * second, so "newer" needs at least one second, which the tests make instead of waiting for it.
     */
    async advanceClock(seconds) {
      const response = await fetch(`${url}/test/clock`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ advance_seconds: seconds }),
      });
      if (!response.ok) throw new Error(`advancing the clock: HTTP ${response.status} ${await response.text()}`);
      return (await response.json()).offset_seconds;
    },
    /** Windows, clipboard, activation policy and the recorded platform calls. */
    async state() {
      const response = await fetch(`${url}/test/state`);
      if (!response.ok) throw new Error(`state: HTTP ${response.status}`);
      return response.json();
    },
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const exited = once(child, 'exit');
      child.kill('SIGTERM');
      await exited;
    },
  };
}

/** Auto-waiting deadline for page conditions; generous for a loaded machine. */
export const WAIT_MS = 15_000;

/**
 * One harness and one browser for the test file that calls this: started
 * before its first test, ended after its last. `extraArgs` go to the harness.
 */
export function useHarnessAndBrowser(extraArgs = []) {
  const env = { harness: null, browser: null };
  before(async () => {
    env.harness = await startHarness(extraArgs);
    env.browser = await launchBrowser();
  });
  after(async () => {
    await env.browser?.close();
    await env.harness?.stop();
  });
  return env;
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CORVELLA_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    // This machine has no network beyond loopback; keep Chromium from trying.
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
}

/** Opens a page and records every bridge call it makes, as {cmd, args}. */
export async function openPage(context, url) {
  const page = await context.newPage();
  const calls = [];
  page.on('request', (request) => {
    if (new URL(request.url()).pathname === '/invoke') {
      const { cmd, args } = JSON.parse(request.postData() ?? '{}');
      calls.push({ cmd, args });
    }
  });
  page.on('pageerror', (error) => process.stderr.write(`[page ${url}] ${error}\n`));
  await page.goto(url);
  return { page, calls };
}

/** Polls until `check` returns a value other than undefined, or fails after the deadline. */
export async function eventually(check, what, timeoutMs = 15_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

/**
 * node:test's `test` with a deadline for each test on its own. A deadline on a
 * describe covers all its tests together: on a slow machine the last ones were
 * cancelled although each was well within its time.
 */
export const testWithin = (timeoutMs) => (name, options, fn) => {
  if (typeof options === 'function') [options, fn] = [{}, options];
  return nodeTest(name, { timeout: timeoutMs, ...options }, fn);
};
