// Renders the pictures in assets/ that the pages show: the star from its SVG
// source, and the two quick-search panel pictures from the panel page itself,
// served by the test harness with sample prompts, so they follow the panel.
//
//   CORVELLA_HARNESS=/path/to/corvella-harness node ui/tools/render-artwork.mjs
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { launchBrowser, startHarness } from '../../tests/e2e/harness.mjs';

const assets = (name) => fileURLToPath(new URL(`../../assets/${name}`, import.meta.url));

// 1535 × 725 pixels: the panel drawn at 2.5 device pixels per point.
const PANEL_PICTURE = { width: 614, height: 290, scale: 2.5 };
const SEARCH = 'write';
const SAMPLE_PROMPTS = [
  ['Summarize meeting notes', 'Summarize these notes into decisions and action items.'],
  ['Rewrite in a friendly tone', 'Rewrite the text below so it sounds warm and approachable.'],
  ['Write unit tests for this function', 'Write table-driven unit tests covering the edge cases.'],
  ['Write a polite follow-up email', 'Write a short follow-up email after a meeting.'],
  ['Translate to Spanish', 'Translate the following text to Spanish.'],
];

// The panel has one dark look; the light picture recolours it for light backgrounds.
const LIGHT_PANEL = `
.spotlight { background: #fbfbfc !important; color: #1f2937 !important; }
.spotlight-search-bar, .spotlight-footer { border-color: rgba(0, 0, 0, 0.08) !important; }
.spotlight-search-input { color: #1f2937 !important; }
.spotlight-result-item { color: #1f2937 !important; }
.spotlight-result-item.active, .spotlight-result-item:hover { background: rgba(0, 0, 0, 0.06) !important; }
.spotlight-kbd { background: rgba(0, 0, 0, 0.07) !important; color: #52525b !important; }
`;

async function renderStar(browser) {
  const svg = await readFile(assets('star.svg'), 'utf8');
  const page = await browser.newPage({ viewport: { width: 512, height: 512 } });
  await page.setContent(`<html><body style="margin:0;background:transparent">${svg}</body></html>`);
  await page.locator('svg').screenshot({ path: assets('star.png'), omitBackground: true });
  await page.close();
}

async function renderPanels(browser, harness) {
  const invoke = async (cmd, args) => {
    const response = await fetch(`${harness.url}/invoke?label=main`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ id: 1, cmd, args }),
    });
    const answer = await response.json();
    if (!answer.ok) throw new Error(`${cmd}: ${answer.error}`);
  };
  for (const [title, body] of SAMPLE_PROMPTS) {
    await invoke('store.create_prompt', { title, body, collection_id: null });
  }
  for (const [name, extraStyle] of [['panel-dark.png', ''], ['panel-light.png', LIGHT_PANEL]]) {
    const context = await browser.newContext({
      viewport: { width: PANEL_PICTURE.width, height: PANEL_PICTURE.height },
      deviceScaleFactor: PANEL_PICTURE.scale,
    });
    const page = await context.newPage();
    await page.goto(`${harness.url}/spotlight.html`);
    if (extraStyle) await page.addStyleTag({ content: extraStyle });
    await page.locator('.spotlight-search-input').fill(SEARCH);
    await page.locator('.spotlight-result-item').nth(2).waitFor();
    // Settles the caret and hover states: the picture shows the first row chosen.
    await page.mouse.move(0, 0);
    await page.locator('.spotlight-search-input').evaluate((input) => input.blur());
    await page.screenshot({ path: assets(name), omitBackground: true, animations: 'disabled' });
    await context.close();
  }
}

const harness = await startHarness();
const browser = await launchBrowser();
try {
  await renderStar(browser);
  await renderPanels(browser, harness);
} finally {
  await browser.close();
  await harness.stop();
}
