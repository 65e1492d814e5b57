// How fast the preview page answers, measured in the page with performance.now()
// in the system's Chromium (headless): the time from a slider change until the
// module's new 1920 x 1080 frame is on screen (edit and render in one round
// trip, the bytes through the browser, the draw, the next animation frame and
// its paint) for Uniform, Squared and Grain at full and half resolution, with
// where that time went; the time to the first pixel after opening the page; and
// the frame rate of playback.
//
//   node preview_page_bench.mjs BUILD/bin/vozezuva [CHANGES_PER_CASE]
//
// The browser runs without the DevTools network domain (a user's browser has
// no DevTools attached; with them Chromium copies every frame for DevTools).
// Each change waits a different part of a screen refresh first, so that the
// changes do not all fall at the same point of the 60 Hz frame clock.

import { findChromium, launchBrowser, scratchFolder, settled, startPreview } from './support.mjs';

const vozezuva = process.argv[2];
const changes = Number(process.argv[3] ?? 20);
const browser = await launchBrowser(findChromium(), { network: false });
const preview = startPreview(vozezuva, ['--size', '1920,1080', '--frames', '0-47', '--saturation', '20', '--lightness', '10'], scratchFolder());
const page = await browser.newPage();
await page.goto(await preview.url);
await page.evaluate(() => window.preview.ready);
await settled(page);
const firstPixel = await page.evaluate(() => window.preview.stats.firstPixelMs);
const fitView = await page.evaluate(() => window.preview.lastFrame().view);

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const percentile = (values, p) => sorted(values)[Math.min(values.length - 1, Math.floor(values.length * p))];
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const rows = [];
for (const [noise, name] of [[1, 'Uniform'], [2, 'Squared'], [3, 'Grain']]) {
  await page.select('#param-1', String(noise));
  await settled(page);
  for (const scale of [1, 2]) {
    await page.click(`[data-scale="${scale}"]`);
    await settled(page);
    await page.evaluate(() => (window.preview.stats.changes = []));
    for (let i = 0; i < changes; i++) {
      await pause(20 + ((i * 7) % 17));
      await page.$eval('input[type="range"][aria-label="Hue"]', (element, v) => {
        element.value = v;
        element.dispatchEvent(new Event('input', { bubbles: true }));
      }, 10 + (i % 2) * 5 + i * 0.1);
      await settled(page);
    }
    const measured = await page.evaluate(() => window.preview.stats.changes);
    const onScreen = measured.map((m) => m.onScreenMs);
    const parts = {};
    for (const key of Object.keys(measured[0].parts)) parts[key] = median(measured.map((m) => m.parts[key]));
    rows.push({
      noise: name,
      scale: scale === 1 ? 'full' : '1/2',
      median: median(onScreen),
      p90: percentile(onScreen, 0.9),
      parts,
    });
  }
}

const playback = [];
for (const scale of [1, 2]) {
  await page.click(`[data-scale="${scale}"]`);
  await settled(page);
  await page.click('#play');
  await pause(4000);
  playback.push({ scale: scale === 1 ? 'full' : '1/2', fps: await page.evaluate(() => window.preview.playbackRate()) });
  await page.click('#play');
  await settled(page);
}

const f = (v) => v.toFixed(1);
console.log(`time to first pixel (page opened to first frame on screen, Grain off): ${firstPixel.toFixed(0)} ms`);
console.log(`the viewer at fit shows the frame as ${fitView.outWidth} x ${fitView.outHeight} pixels\n`);
console.log('| Noise | Resolution | change to screen, median [ms] | 90th percentile [ms] |');
console.log('|---|---|---:|---:|');
for (const r of rows) console.log(`| ${r.noise} | ${r.scale} | ${f(r.median)} | ${f(r.p90)} |`);
console.log('\nWhere the time went (medians of each part, ms): until the answer\'s headers (of which the');
console.log('edit, the module\'s render and making the bytes, on the server), the body through the browser,');
console.log('until and while drawing, waiting for the next animation frame, its paint.\n');
console.log('| Noise | Resolution | headers | edit | render | bytes | body | to draw | draw | to frame | paint |');
console.log('|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|');
for (const r of rows) {
  const p = r.parts;
  console.log(`| ${r.noise} | ${r.scale} | ${f(p.queued + p.untilHeaders)} | ${f(p.edit)} | ${f(p.render)} | ${f(p.bytes)} | ${f(p.body)} | ` +
    `${f(p.toDraw)} | ${f(p.draw)} | ${f(p.toFrame)} | ${f(p.paint)} |`);
}
console.log('\n| Playback (Grain, 24 fps sequence) | frames on screen per second |');
console.log('|---|---:|');
for (const p of playback) console.log(`| ${p.scale} | ${p.fps.toFixed(1)} |`);

await browser.close();
await preview.stop();
