// The preview page in a real browser (the system's Chromium, headless): the
// controls come from what the module declared, a slider changes the image, the
// module greys Grain Size, the arrow keys step frames, keyframes show on the
// timeline, a full-resolution frame from the page equals the copied render
// command's output byte for byte, what the viewer shows keeps its bytes while
// later frames arrive, a browser without byte streams gets the same frames, a
// frame larger than the viewer comes reduced
// at fit and as the module's own pixels at 1:1, a look is saved and opened
// again, and one screenshot is kept to be looked at.
//
//   node preview_page_test.mjs BUILD/bin/vozezuva [SCREENSHOT_FOLDER]
//
// Exits 77 when Chromium cannot start here, so the caller can say it skipped.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  crop, findChromium, launchBrowser, pageFrame, readPng, reducedPixel, runShell, scratchFolder, settled, startPreview,
  writeRgbPng,
} from './support.mjs';

const vozezuva = process.argv[2];
const screenshotFolder = process.argv[3] ?? scratchFolder();
if (!vozezuva || !existsSync(vozezuva)) {
  console.error('usage: node preview_page_test.mjs PATH/TO/vozezuva [SCREENSHOT_FOLDER]');
  process.exit(2);
}

const chromium = findChromium();
let browser;
try {
  if (!chromium) throw new Error('no chromium on PATH (set CHROMIUM to its path)');
  browser = await launchBrowser(chromium);
} catch (error) {
  console.log(`preview page tests: SKIPPED: Chromium cannot start here: ${error.message.split('\n')[0]}`);
  process.exit(77);
}

const folder = scratchFolder();
let preview;
let page;
const pageErrors = [];

// `beforeLoad(page)` runs before the page's first script.
async function openPage(url, beforeLoad = async () => {}) {
  const opened = await browser.newPage();
  await beforeLoad(opened);
  opened.on('pageerror', (error) => pageErrors.push(error.message));
  opened.on('console', (message) => {
    if (message.type() === 'error') pageErrors.push(message.text());
  });
  opened.on('requestfailed', (request) => {
    // A body the page drained through a stream reader before Chromium heard
    // that the load was complete is listed as cancelled although it arrived
    // whole; the page checks every body's length and reports a short one.
    if (request.failure()?.errorText === 'net::ERR_ABORTED' && request.response()?.ok()) return;
    pageErrors.push(`request failed: ${request.url()}: ${request.failure()?.errorText}`);
  });
  await opened.goto(url);
  await opened.evaluate(() => window.preview.ready);
  await settled(opened);
  return opened;
}

const slider = (name) => `input[type="range"][aria-label="${name}"]`;

async function setSlider(name, value) {
  await page.$eval(slider(name), (element, v) => {
    element.value = v;
    element.dispatchEvent(new Event('input', { bubbles: true }));
  }, value);
  await settled(page);
}

async function field(name) {
  return page.evaluate((label) => {
    const row = [...document.querySelectorAll('.control')].find((r) => r.querySelector('label').textContent === label);
    const input = row.querySelector('input[type="text"], select');
    return {
      value: input.value,
      disabled: input.disabled,
      greyed: row.classList.contains('disabled'),
      animated: row.querySelector('.key-toggle')?.classList.contains('animated') ?? false,
      onKey: row.querySelector('.key-toggle')?.classList.contains('on-key') ?? false,
    };
  }, name);
}

async function pressKey(key) {
  await page.evaluate(() => document.activeElement?.blur());
  await page.keyboard.press(key);
  await settled(page);
}

before(async () => {
  preview = startPreview(vozezuva, ['--size', '320,180', '--frames', '0-3', '--noise', 'grain', '--saturation', '20'], folder);
  page = await openPage(await preview.url);
});

after(async () => {
  await browser?.close();
  await preview?.stop();
});

test('the page shows the controls the module declared', async () => {
  const labels = await page.$$eval('.control label', (all) => all.map((l) => l.textContent));
  assert.deepEqual(labels, ['Noise', 'Hue', 'Lightness', 'Saturation', 'Grain Size', 'Noise Animation Speed']);
  const choices = await page.$$eval('#param-1 option', (all) => all.map((o) => o.textContent));
  assert.deepEqual(choices, ['Uniform', 'Squared', 'Grain']);
  const hue = await page.$eval(slider('Hue'), (e) => ({ min: e.min, max: e.max, step: e.step }));
  assert.deepEqual(hue, { min: '0', max: '100', step: '0.1' });
  const grain = await page.$eval(slider('Grain Size'), (e) => ({ max: e.max, step: e.step }));
  assert.deepEqual(grain, { max: '4', step: '0.01' });
  assert.equal((await field('Saturation')).value, '20.0');
  assert.equal((await field('Noise')).value, '3');
  assert.match(await page.$eval('#clip-info', (e) => e.textContent), /320 × 180 · 24 fps · frames 0–3/);
  assert.deepEqual(pageErrors, []);
});

test('moving a slider changes the image', async () => {
  // The enlarged 320 x 180 frame is shown in the layer under the view canvas.
  const canvasSample = () =>
    page.$eval('#viewer', (viewer) => {
      const layer = viewer.querySelector('#layer');
      const canvas = layer.style.display === 'block' ? layer : viewer.querySelector('#view');
      const { width, height } = canvas;
      const data = canvas.getContext('2d').getImageData(width / 4, height / 4, width / 2, height / 2).data;
      let sum = 0;
      for (let i = 0; i < data.length; i += 7) sum = (sum * 31 + data[i]) >>> 0;
      return sum;
    });
  const before = await pageFrame(page);
  const shownBefore = await canvasSample();
  await setSlider('Hue', 40);
  const after = await pageFrame(page);
  assert.equal(after.width, 320);
  assert.notDeepEqual(after.rgba, before.rgba);
  assert.notEqual(await canvasSample(), shownBefore);
  assert.equal((await field('Hue')).value, '40.0');
});

test('Noise Uniform greys Grain Size out and Grain enables it, as the module says', async () => {
  assert.equal((await field('Grain Size')).disabled, false);
  await page.select('#param-1', '1');
  await settled(page);
  assert.deepEqual(
    [(await field('Grain Size')).disabled, (await field('Grain Size')).greyed],
    [true, true],
  );
  await page.select('#param-1', '3');
  await settled(page);
  assert.deepEqual(
    [(await field('Grain Size')).disabled, (await field('Grain Size')).greyed],
    [false, false],
  );
});

test('the arrow keys step one frame', async () => {
  const frameNumber = () => page.$eval('#frame-no', (e) => e.textContent);
  await pressKey('ArrowRight');
  await pressKey('ArrowRight');
  assert.equal(await frameNumber(), '2');
  assert.equal((await pageFrame(page)).frame, 2);
  await pressKey('ArrowLeft');
  assert.equal(await frameNumber(), '1');
  await pressKey('ArrowLeft');
  await pressKey('ArrowLeft');  // held at the first frame
  assert.equal(await frameNumber(), '0');
  await pressKey('ArrowRight');
});

test('a full-resolution frame from the page equals the copied render command byte for byte', async () => {
  await setSlider('Grain Size', 2.5);
  const shown = await pageFrame(page);
  assert.equal(shown.frame, 1);
  assert.equal(shown.scale, 1);
  // The edit's answer brought the alpha of the built-in image's soft edge, the
  // right eighth, and the colours alone elsewhere.
  const [first, end] = shown.packed.split(',').map(Number);
  assert.ok(first >= 240 && first < 320 && end === 320, shown.packed);
  // Smaller than the viewer: the whole frame, at its own size.
  assert.deepEqual(shown.view, { x: 0, y: 0, width: 320, height: 180, outWidth: 320, outHeight: 180 });
  await page.click('#copy-command');
  await page.waitForSelector('#command-dialog[open]');
  const line = await page.$eval('#command-text', (e) => e.value);
  await page.click('#command-close');
  assert.match(line, / render -o 'vozezuva\.####\.png' --variant float --noise 3 --hue 40 /);
  runShell(line, folder);
  const rendered = readPng(join(folder, 'vozezuva.0001.png'));
  assert.deepEqual([rendered.width, rendered.height], [shown.width, shown.height]);
  assert.ok(rendered.rgba.equals(shown.rgba), 'the page frame and the render differ');
});

test('keyframes are set at the current frame, shown on the timeline and interpolated', async () => {
  await page.click('.control:nth-child(3) .key-toggle');  // Lightness, at frame 1
  await settled(page);
  assert.deepEqual([(await field('Lightness')).animated, (await field('Lightness')).onKey], [true, true]);
  await pressKey('End');
  await setSlider('Lightness', 60);
  assert.equal(await page.$$eval('#timeline-keys span', (marks) => marks.length), 2);
  await pressKey('ArrowLeft');
  // Frame 2, halfway between 0 at frame 1 and 60 at frame 3.
  assert.equal((await field('Lightness')).value, '30.0');
  assert.equal((await field('Lightness')).onKey, false);
});

test('wipe, zoom and preview resolution', async () => {
  await page.click('[data-view="wipe"]');
  await page.click('[data-scale="2"]');
  await settled(page);
  const half = await pageFrame(page);
  assert.deepEqual([half.width, half.height, half.scale], [160, 90, 2]);
  await page.click('[data-zoom="2"]');
  await page.click('[data-zoom="fit"]');
  await page.click('[data-scale="1"]');
  await settled(page);
  assert.equal((await pageFrame(page)).width, 320);
});

test('what the viewer shows keeps its bytes while later frames arrive', async () => {
  // Frames are read into memory that frames no longer shown used. The wipe at
  // 1:1 draws the plate and the frame from their bytes at every redraw, so
  // after later frames and plates came (same sizes, memory passed on) and
  // whatever memory is free for the next frames was written over, both halves
  // must still be the plate's and the frame's, as the server sends them.
  await page.click('[data-view="wipe"]');
  await page.click('[data-zoom="1"]');
  await settled(page);
  for (const value of [41, 42, 43]) await setSlider('Hue', value);
  await page.click('[data-scale="2"]');
  await settled(page);
  await page.click('[data-scale="1"]');
  await settled(page);
  await setSlider('Hue', 40);  // where the later tests expect it
  const differing = await page.evaluate(async () => {
    const { takeBytes } = await import('./js/frame_buffers.js');
    for (let i = 0; i < 8; i++) takeBytes(320 * 180 * 4).fill(0x55);
    const frame = window.preview.lastFrame().frame;
    const whole = async (kind) => new Uint8Array(await (await fetch(`api/${kind}?frame=${frame}&scale=1`)).arrayBuffer());
    const [plate, rendered] = [await whole('plate'), await whole('frame')];
    document.querySelector('[data-view="after"]').click();
    document.querySelector('[data-view="wipe"]').click();
    await window.preview.settled();
    const canvas = document.querySelector('#view');
    const x0 = Math.round((canvas.width - 320) / 2);
    const y0 = Math.round((canvas.height - 180) / 2);
    const shown = canvas.getContext('2d').getImageData(x0, y0, 320, 180).data;
    // Left of the wipe line the plate, right of it the frame, up to the
    // built-in image's soft edge (the right eighth: the canvas premultiplies).
    const halves = [[plate, 0, 150], [rendered, 170, 280]];
    const wrong = [];
    for (const [expected, from, to] of halves) {
      for (let y = 0; y < 180; y++) {
        for (let x = from; x < to; x++) {
          const at = (y * 320 + x) * 4;
          for (let c = 0; c < 4; c++) if (shown[at + c] !== expected[at + c]) wrong.push(`${x},${y}`);
        }
      }
    }
    return { wrong: wrong.length, first: wrong[0], plateIsFrame: plate.every((v, i) => v === rendered[i]) };
  });
  assert.equal(differing.plateIsFrame, false);
  assert.deepEqual([differing.wrong, differing.first], [0, undefined]);
  await page.click('[data-zoom="fit"]');
  await settled(page);
});

test('a browser that hands out bodies only in pieces of its own gets the same frames', async () => {
  // Without byte streams the page copies each piece into place.
  const copying = await openPage(await preview.url, (opened) => opened.evaluateOnNewDocument(() => {
    const getReader = ReadableStream.prototype.getReader;
    ReadableStream.prototype.getReader = function (options) {
      if (options?.mode === 'byob') throw new TypeError('no byte streams in this browser');
      return getReader.call(this, options);
    };
  }));
  try {
    // The value it has: the same look, the frame as an edit's packed rows.
    await copying.$eval(slider('Hue'), (element) => element.dispatchEvent(new Event('input', { bubbles: true })));
    await settled(copying);
    const shown = await pageFrame(copying);
    assert.ok(shown.packed, 'the edit brought packed rows');
    const sent = await copying.evaluate(async (frame) => {
      const bytes = new Uint8Array(await (await fetch(`api/frame?frame=${frame}&scale=1`)).arrayBuffer());
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(binary);
    }, shown.frame);
    assert.ok(shown.rgba.equals(Buffer.from(sent, 'base64')), 'the frame read in copied pieces differs from the frame sent');
  } finally {
    await copying.close();
  }
});

test("a frame larger than the viewer: reduced at fit, the module's own pixels at 1:1", async () => {
  const bigFolder = scratchFolder();
  // An opaque plate, so that an edit's answer leaves the alpha out.
  writeRgbPng(join(bigFolder, 'plate.png'), 1920, 1080, (x, y) => [(x * 7) & 255, (y * 5) & 255, (x + 3 * y) & 255]);
  const big = startPreview(vozezuva, ['plate.png', '--frames', '0-1', '--saturation', '20'], bigFolder);
  const bigPage = await browser.newPage();
  try {
    await bigPage.goto(await big.url);
    await bigPage.evaluate(() => window.preview.ready);
    await settled(bigPage);
    await bigPage.click('#copy-command');
    await bigPage.waitForSelector('#command-dialog[open]');
    const line = await bigPage.$eval('#command-text', (e) => e.value);
    await bigPage.click('#command-close');
    runShell(line, bigFolder);
    const rendered = readPng(join(bigFolder, 'plate-vozezuva.0000.png'));

    // As the page opened (a frame request: canvas bytes), then as an edit's
    // answer (the same value again: the same look; the opaque frame's rows
    // without alpha, put back by the page, rows a width that is not a multiple
    // of four).
    for (const packed of [null, '0,0']) {
      if (packed) {
        await bigPage.$eval('input[type="range"][aria-label="Saturation"]', (element) => {
          element.value = 20;
          element.dispatchEvent(new Event('input', { bubbles: true }));
        });
        await settled(bigPage);
      }
      const fit = await pageFrame(bigPage);
      assert.equal(fit.packed, packed);
      assert.deepEqual([fit.width, fit.height], [1920, 1080]);
      assert.ok(fit.view.outWidth < 1920 && fit.view.outHeight < 1080, JSON.stringify(fit.view));
      // Sampled across the frame, the last pixel too, against the area mean
      // worked out here.
      let worst = 0;
      for (let i = 0; i <= 64; i++) {
        const ox = i < 64 ? Math.floor(((i * 37) % 64) * (fit.view.outWidth / 64)) : fit.view.outWidth - 1;
        const oy = i < 64 ? Math.floor(i * (fit.view.outHeight / 64)) : fit.view.outHeight - 1;
        const expected = reducedPixel(rendered.rgba, 1920, fit.view, ox, oy);
        const at = (oy * fit.view.outWidth + ox) * 4;
        for (let c = 0; c < 4; c++) worst = Math.max(worst, Math.abs(fit.rgba[at + c] - expected[c]));
      }
      // The server sums in single precision: at most a level off where the
      // exact mean lies within a hair of a half.
      assert.ok(worst <= 1, `reduced pixels differ by up to ${worst} (packed: ${packed})`);
    }

    await bigPage.keyboard.press('1');
    await settled(bigPage);
    const oneToOne = await pageFrame(bigPage);
    const { view } = oneToOne;
    assert.equal(view.outWidth, view.width);
    assert.equal(view.outHeight, view.height);
    assert.ok(view.width < 1920 || view.height < 1080, JSON.stringify(view));
    assert.ok(crop(rendered.rgba, 1920, view).equals(oneToOne.rgba), 'the 1:1 pixels differ from the render');
  } finally {
    await bigPage.close();
    await big.stop();
  }
});

test('screenshot', async () => {
  await page.click('[data-view="wipe"]');
  await settled(page);
  mkdirSync(screenshotFolder, { recursive: true });
  const path = join(screenshotFolder, 'preview-page.png');
  await page.screenshot({ path });
  const shot = readPng(path);
  assert.equal(shot.width, 1600);
  // The viewer shows an image, not an empty area: many distinct colours.
  const colours = new Set();
  for (let i = 0; i < shot.rgba.length; i += 4 * 97) colours.add(shot.rgba.readUInt32BE(i));
  assert.ok(colours.size > 200, `only ${colours.size} colours on screen`);
  console.log(`screenshot: ${path}`);
  assert.deepEqual(pageErrors, []);
});

test('a saved look opens again', async () => {
  await page.click('#save');
  await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('Saved'));
  assert.ok(existsSync(join(folder, 'look.json')));
  await page.close();
  assert.equal((await preview.stop()).code, 0, preview.stderr());

  preview = startPreview(vozezuva, ['--size', '320,180', '--frames', '0-3', '--params', 'look.json'], folder);
  page = await openPage(await preview.url);
  assert.equal((await field('Noise')).value, '3');
  assert.equal((await field('Hue')).value, '40.0');
  assert.equal((await field('Grain Size')).value, '2.50');
  assert.equal((await field('Lightness')).animated, true);
  assert.equal(await page.$$eval('#timeline-keys span', (marks) => marks.length), 2);
  assert.deepEqual(pageErrors, []);
});
