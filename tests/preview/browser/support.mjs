// What the browser tests and the benchmark share: finding and starting the
// system's Chromium, starting `vozezuva preview` on a free port, running the
// copied render command, and reading the PNG files it writes.

import { spawn, execFileSync } from 'node:child_process';
import { accessSync, constants, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import { deflateSync, inflateSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

// The browser: $CHROMIUM, else chromium or chromium-browser on PATH. Never a
// downloaded one.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(folder, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  return null;
}

// Headless, with a new empty profile, nothing fetched in the background; the
// sandbox needs an unprivileged user, so it is turned off only for root.
// network: false leaves the DevTools network domain off, as in a browser
// nobody watches: with it on, Chromium copies every response body for
// DevTools on the page's main thread (about 8 ms a 2 MB frame), which a
// measurement must not count.
export async function launchBrowser(executablePath, { network = true } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'vozezuva-chromium-'));
  const args = [
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath,
    headless: true,
    networkEnabled: network,
    userDataDir: profile,
    args,
    defaultViewport: { width: 1600, height: 900 },
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// `vozezuva preview ARGS` in `cwd` on a free loopback port; resolves with its
// URL once printed.
export function startPreview(vozezuva, args, cwd) {
  const child = spawn(resolve(vozezuva), ['preview', '--port', '0', ...args], {
    cwd,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const exited = new Promise((done) => {
    child.on('exit', (code, signal) => done({ code, signal }));
    child.on('error', (error) => done({ code: null, signal: null, error }));
  });
  const url = new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.split('\n')[0];
      if (out.includes('\n')) resolve(line);
    });
    exited.then(({ code, error }) =>
      reject(new Error(`vozezuva preview did not start (${error?.message ?? `exit ${code}`}): ${stderr}`)));
  });
  return {
    url,
    stderr: () => stderr,
    // SIGINT, as a user's Ctrl-C; resolves with the exit status.
    async stop() {
      child.kill('SIGINT');
      return exited;
    },
  };
}

export function runShell(line, cwd) {
  execFileSync('/bin/sh', ['-c', line], { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
}

export function scratchFolder() {
  return mkdtempSync(join(tmpdir(), 'vozezuva-preview-test-'));
}

// An 8-bit, non-interlaced RGB or RGBA PNG (what the command writes) as RGBA
// bytes, alpha 255 where the file has none.
export function readPng(path) {
  const data = readFileSync(path);
  let offset = 8;
  let width = 0;
  let height = 0;
  let colourType = 0;
  const idat = [];
  while (offset < data.length) {
    const length = data.readUInt32BE(offset);
    const type = data.toString('latin1', offset + 4, offset + 8);
    const body = data.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error(`${path}: not 8-bit non-interlaced`);
      colourType = body[9];
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    offset += 12 + length;
  }
  const channels = { 2: 3, 6: 4 }[colourType];
  if (!channels) throw new Error(`${path}: colour type ${colourType}`);
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const left = x >= channels ? rows[y * stride + x - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const upLeft = y > 0 && x >= channels ? rows[(y - 1) * stride + x - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      else if (filter === 2) predictor = up;
      else if (filter === 3) predictor = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      rows[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  if (channels === 4) return { width, height, rgba: rows };
  const rgba = Buffer.alloc(width * height * 4, 255);
  for (let i = 0; i < width * height; i++) rows.copy(rgba, i * 4, i * 3, i * 3 + 3);
  return { width, height, rgba };
}

// Writes an 8-bit RGB PNG (an opaque plate) of width x height pixels whose
// colour at (x, y) is colour(x, y) = [red, green, blue].
export function writeRgbPng(path, width, height, colour) {
  const raw = Buffer.alloc((width * 3 + 1) * height);  // filter 0 on every row
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) raw.set(colour(x, y), y * (width * 3 + 1) + 1 + x * 3);
  }
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'latin1');
    let crc = 0xffffffff;
    for (const byte of Buffer.concat([head.subarray(4), body])) crc = crcTable[(crc ^ byte) & 0xff] ^ (crc >>> 8);
    const end = Buffer.alloc(4);
    end.writeUInt32BE((crc ^ 0xffffffff) >>> 0, 0);
    return Buffer.concat([head, body, end]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);  // 8-bit RGB, no interlace
  writeFileSync(path, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 1 })),
    chunk('IEND', Buffer.alloc(0)),
  ]));
}

// The page's last frame as it arrived from the server.
export async function pageFrame(page) {
  const frame = await page.evaluate(() => {
    const last = window.preview.lastFrame();
    let binary = '';
    for (let i = 0; i < last.bytes.length; i += 0x8000) {
      binary += String.fromCharCode(...last.bytes.subarray(i, i + 0x8000));
    }
    return {
      frame: last.frame, width: last.width, height: last.height, view: last.view, scale: last.scale,
      packed: last.packed, base64: btoa(binary),
    };
  });
  return { ...frame, rgba: Buffer.from(frame.base64, 'base64') };
}

// The rows of a region of RGBA bytes `width` pixels wide.
export function crop(rgba, width, { x, y, width: w, height: h }) {
  const rows = [];
  for (let row = y; row < y + h; row++) rows.push(rgba.subarray((row * width + x) * 4, (row * width + x + w) * 4));
  return Buffer.concat(rows);
}

// One pixel of a region shown smaller, as the server reduces it: the mean over
// the output pixel's area, premultiplied by alpha, each frame pixel weighted by
// its overlap (whole numbers in units of 1/out size), rounded once, halves up.
export function reducedPixel(rgba, width, view, ox, oy) {
  const overlap = (a0, a1, b0, b1) => Math.max(0, Math.min(a1, b1) - Math.max(a0, b0));
  const { width: w, height: h, outWidth: m, outHeight: n } = view;
  const sums = [0, 0, 0, 0];
  for (let y = Math.floor((oy * h) / n); y < Math.min(h, Math.ceil(((oy + 1) * h) / n)); y++) {
    const wy = overlap(oy * h, (oy + 1) * h, y * n, (y + 1) * n);
    for (let x = Math.floor((ox * w) / m); x < Math.min(w, Math.ceil(((ox + 1) * w) / m)); x++) {
      const weight = wy * overlap(ox * w, (ox + 1) * w, x * m, (x + 1) * m);
      const at = ((view.y + y) * width + view.x + x) * 4;
      const alpha = rgba[at + 3];
      for (let c = 0; c < 3; c++) sums[c] += weight * alpha * rgba[at + c];
      sums[3] += weight * alpha;
    }
  }
  if (sums[3] === 0) return [0, 0, 0, 0];
  const round = (num, den) => Math.floor((2 * num + den) / (2 * den));
  return [round(sums[0], sums[3]), round(sums[1], sums[3]), round(sums[2], sums[3]), round(sums[3], w * h)];
}

// Waits until the page has applied every edit and drawn what they asked for.
export async function settled(page) {
  await page.evaluate(() => window.preview.settled());
}
