// How fast the preview page answers, measured in the page with performance.now()
// in the system's Chromium (headless): the time from a slider change until the
// module's new 1920 x 1080 frame is on screen (edit round trip, render, transfer,
// draw, next animation frame) for Uniform, Squared and Grain at full and half
// resolution, the time to the first pixel after opening the page, and the frame
// rate of playback.
//
//   node preview_page_bench.mjs BUILD/bin/vozezuva [CHANGES_PER_CASE]

import { findChromium, launchBrowser, scratchFolder, settled, startPreview } from './support.mjs';

const vozezuva = process.argv[2];
const changes = Number(process.argv[3] ?? 20);
const browser = await launchBrowser(findChromium());
const preview = startPreview(vozezuva, ['--size', '1920,1080', '--frames', '0-47', '--saturation', '20', '--lightness', '10'], scratchFolder());
const page = await browser.newPage();
await page.goto(await preview.url);
await page.evaluate(() => window.preview.ready);
await settled(page);
const firstPixel = await page.evaluate(() => window.preview.stats.firstPixelMs);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

const rows = [];
for (const [noise, name] of [[1, 'Uniform'], [2, 'Squared'], [3, 'Grain']]) {
  await page.select('#param-1', String(noise));
  await settled(page);
  for (const scale of [1, 2]) {
    await page.click(`[data-scale="${scale}"]`);
    await settled(page);
    await page.evaluate(() => (window.preview.stats.changes = []));
    for (let i = 0; i < changes; i++) {
      await page.$eval('input[type="range"][aria-label="Hue"]', (element, v) => {
        element.value = v;
        element.dispatchEvent(new Event('input', { bubbles: true }));
      }, 10 + (i % 2) * 5 + i * 0.1);
      await settled(page);
    }
    const measured = await page.evaluate(() => window.preview.stats.changes);
    const onScreen = measured.map((m) => m.onScreenMs);
    rows.push({
      noise: name,
      scale: scale === 1 ? 'full' : '1/2',
      median: median(onScreen),
      p90: percentile(onScreen, 0.9),
      render: median(measured.map((m) => m.renderMs)),
    });
  }
}

const playback = [];
for (const scale of [1, 2]) {
  await page.click(`[data-scale="${scale}"]`);
  await settled(page);
  await page.click('#play');
  await new Promise((resolve) => setTimeout(resolve, 4000));
  playback.push({ scale: scale === 1 ? 'full' : '1/2', fps: await page.evaluate(() => window.preview.playbackRate()) });
  await page.click('#play');
  await settled(page);
}

console.log(`time to first pixel (page opened to first frame on screen, Grain off): ${firstPixel.toFixed(0)} ms\n`);
console.log('| Noise | Resolution | change to screen, median [ms] | 90th percentile [ms] | render alone, median [ms] |');
console.log('|---|---|---:|---:|---:|');
for (const r of rows) {
  console.log(`| ${r.noise} | ${r.scale} | ${r.median.toFixed(1)} | ${r.p90.toFixed(1)} | ${r.render.toFixed(1)} |`);
}
console.log('\n| Playback (Grain, 24 fps sequence) | frames on screen per second |');
console.log('|---|---:|');
for (const p of playback) console.log(`| ${p.scale} | ${p.fps.toFixed(1)} |`);

await browser.close();
await preview.stop();
