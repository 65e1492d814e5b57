// The preview server's routes. Every URL is relative to the page, whose path
// starts with the access token, so the token goes with every request.

import { giveBytes, takeBytes } from './frame_buffers.js';

async function json(response) {
  const body = await response.json().catch(() => ({}));
  if (!response.ok) throw new Error(body.error || `${response.status} ${response.statusText}`);
  return body;
}

function viewText(view) {
  return [view.x, view.y, view.width, view.height, view.outWidth, view.outHeight].join(',');
}

function parseView(text) {
  const [x, y, width, height, outWidth, outHeight] = text.split(',').map(Number);
  return { x, y, width, height, outWidth, outHeight };
}

// A part of an answer's body: `bytes` to fill, and `arrived(end)`, told after
// each piece that bytes [0, end) are in. Read in place, the memory of `bytes`
// moves with every read (see bodyReader): `bytes` is always the part's array
// of the moment, and nothing else may keep one over its memory.
function part(bytes, arrived = () => {}) {
  return { bytes, arrived };
}

// The bytes of a tail read at a time (a frame's tail is a line of JSON).
const TAIL_PIECE = 4096;

// The body's pieces. Where the browser reads bodies as bytes, each piece is
// read straight into the part being filled, from `at` (a BYOB read: the
// memory moves to the piece's buffer, so the part is given a new array over
// it); otherwise pieces come as the browser hands them out, in memory of its
// own, and are copied. Read in place, 2 MB took headless Chromium 5.0 ms
// from the headers to the last byte against 9.7 ms as pieces of its own (new
// memory, written for the first time, for every piece).
function bodyReader(body) {
  let reader;
  try {
    reader = body.getReader({ mode: 'byob' });
  } catch {
    reader = body.getReader();
    return { inPlace: false, read: () => reader.read() };
  }
  return {
    inPlace: true,
    async read(into, at) {
      if (!into) return reader.read(new Uint8Array(TAIL_PIECE));
      const size = into.bytes.length;
      const answer = await reader.read(new Uint8Array(into.bytes.buffer, into.bytes.byteOffset + at, size - at));
      if (answer.value) into.bytes = new Uint8Array(answer.value.buffer, answer.value.byteOffset - at, size);
      return answer;
    },
  };
}

// The answer's body, read as it arrives into its parts, one after the other,
// so that copying it happens while the rest is still on its way instead of all
// at the end; what follows them (the tail of a frame sent as it renders) comes
// back as text. (Chromium may see the stream drained before it hears that the
// load is complete, and then lists the finished load as cancelled in its
// developer tools; every byte has arrived by then, and a short body is an
// error here.)
async function readBody(response, parts) {
  const reader = bodyReader(response.body);
  const tail = [];
  let index = 0;
  let at = 0;
  const skipEmpty = () => {
    while (index < parts.length && parts[index].bytes.length === 0) index += 1;
  };
  // `length` more bytes of the current part are in.
  const advance = (length) => {
    const current = parts[index];
    at += length;
    current.arrived(at);
    if (at === current.bytes.length) {
      index += 1;
      at = 0;
      skipEmpty();
    }
  };
  skipEmpty();
  for (;;) {
    const current = index < parts.length ? parts[index] : null;
    const { done, value } = await reader.read(current, at);
    if (done) break;
    if (reader.inPlace) {
      if (current) advance(value.length);
      else tail.push(value);
      continue;
    }
    let piece = value;
    while (piece.length > 0 && index < parts.length) {
      const { bytes } = parts[index];
      const fits = Math.min(piece.length, bytes.length - at);
      bytes.set(fits === piece.length ? piece : piece.subarray(0, fits), at);
      piece = piece.subarray(fits);
      advance(fits);
    }
    if (piece.length > 0) tail.push(piece);
  }
  if (index < parts.length) {
    const size = parts.reduce((sum, p) => sum + p.bytes.length, 0);
    const got = parts.slice(0, index).reduce((sum, p) => sum + p.bytes.length, 0) + at;
    throw new Error(`${response.url}: the answer ended after ${got} of ${size} bytes`);
  }
  return new TextDecoder().decode(concat(tail));
}

function concat(pieces) {
  const whole = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    whole.set(piece, at);
    at += piece.length;
  }
  return whole;
}

const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

// A frame's pixels (width x height) as a part of the body: canvas bytes (red,
// green, blue, alpha) as they come, or, with `alpha` ({ first, end }), rows
// packed by the server: each row's red, green and blue, the alpha of columns
// [first, end), zeros to four bytes; outside those columns alpha is 255. Each
// packed row is turned into canvas bytes as soon as it is in, four pixels from
// three 32-bit words (a byte at a time is three times slower), while the rest is
// still on its way. pixels() gives the canvas bytes once the part is in. The
// arrays are ones earlier frames used (frame_buffers.js); the packed rows' is
// given back once the last row is unpacked.
function pixelPart(width, height, alpha) {
  if (!alpha) {
    const whole = part(takeBytes(width * height * 4));
    return { part: whole, pixels: () => new Uint8ClampedArray(whole.bytes.buffer) };
  }
  const alphas = alpha.end - alpha.first;
  const rowBytes = Math.ceil((width * 3 + alphas) / 4) * 4;
  const rgba = new Uint8ClampedArray(takeBytes(width * height * 4).buffer);
  const out = new Uint32Array(rgba.buffer);
  const groups = littleEndian ? Math.floor(width / 4) : 0;  // of four pixels a row, as words
  let rows = 0;  // rows turned into canvas bytes
  // Row `row` of `packed`, read as 32-bit `words` too.
  const unpack = (row, packed, words) => {
    const w = (row * rowBytes) / 4;
    const o = row * width;
    for (let g = 0; g < groups; g++) {
      const x = words[w + g * 3];
      const y = words[w + g * 3 + 1];
      const z = words[w + g * 3 + 2];
      out[o + g * 4] = x | 0xff000000;
      out[o + g * 4 + 1] = (x >>> 24) | (y << 8) | 0xff000000;
      out[o + g * 4 + 2] = (y >>> 16) | (z << 16) | 0xff000000;
      out[o + g * 4 + 3] = (z >>> 8) | 0xff000000;
    }
    const from = row * rowBytes;
    for (let p = groups * 4; p < width; p++) {
      rgba[(o + p) * 4] = packed[from + p * 3];
      rgba[(o + p) * 4 + 1] = packed[from + p * 3 + 1];
      rgba[(o + p) * 4 + 2] = packed[from + p * 3 + 2];
      rgba[(o + p) * 4 + 3] = 255;
    }
    for (let p = alpha.first; p < alpha.end; p++) rgba[(o + p) * 4 + 3] = packed[from + width * 3 + p - alpha.first];
  };
  const body = part(takeBytes(rowBytes * height), (end) => {
    const packed = body.bytes;  // where the rows are now
    const words = new Uint32Array(packed.buffer, packed.byteOffset, packed.length / 4);
    const complete = Math.floor(end / rowBytes);
    for (; rows < complete; rows++) unpack(rows, packed, words);
    if (rows === height) giveBytes(packed);
  });
  return { part: body, pixels: () => rgba };
}

// The request's answer { status, header(name), parts, tail }, the body read
// into the parts partsOf(header) gives (without it: one part of the announced
// length); rejects with the server's message when it answers with an error.
// 409 (superseded) is an answer, not an error.
async function binary(url, init, times, partsOf = null) {
  const response = await fetch(url, init);
  times.headers = performance.now();
  if (!response.ok && response.status !== 409) await json(response);
  const header = (name) => response.headers.get(name);
  const parts = partsOf ? partsOf(header) : [part(takeBytes(Number(header('Content-Length'))))];
  const tail = await readBody(response, parts);
  return { status: response.status, header, parts, tail };
}

// The server's times of a frame (ms): from Server-Timing, and `more`.
function serverTimes(answer, more = {}) {
  const times = {};
  for (const timing of (answer.header('Server-Timing') ?? '').split(',')) {
    const match = /^\s*(\w+);dur=([\d.]+)/.exec(timing);
    if (match) times[match[1]] = Number(match[2]);
  }
  return { ...times, ...more };
}

// A frame from an answer: its numbers from the headers, its canvas bytes
// `pixels` (red, green, blue, alpha; the view's out size); `server` holds the
// server's times (render, bytes, edit).
function frameFrom(answer, scale, pixels, times, server) {
  return {
    packed: answer.header('X-Frame-Alpha-Columns'),  // the alpha columns of packed rows, as sent
    frame: Number(answer.header('X-Frame-Number')),
    width: Number(answer.header('X-Frame-Width')),
    height: Number(answer.header('X-Frame-Height')),
    view: parseView(answer.header('X-Frame-View')),
    renderMs: server.render ?? 0,
    server,
    scale,
    bytes: pixels,
    times,
  };
}

function frameQuery(frame, scale, view) {
  return `frame=${frame}&scale=${scale}${view ? `&view=${viewText(view)}` : ''}`;
}

export const api = {
  session: () => fetch('api/session').then(json),
  look: (frame) => fetch(`api/look?frame=${frame}`).then(json),
  save: () => fetch('api/save', { method: 'POST' }).then(json),
  command: () => fetch('api/command').then(json),

  // One change; the look afterwards. With `wanted` ({ scale, view }) the frame
  // rendered with the new look comes in the same answer, sent as it renders:
  // { look, image } where image is null when the render was superseded or
  // failed, and error says why it failed (the edit stands).
  async edit(change, frame, wanted) {
    if (!wanted) {
      return {
        look: await fetch(`api/edit?frame=${frame}`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify(change),
        }).then(json),
        image: null,
      };
    }
    const times = { sent: performance.now() };
    const query = frameQuery(frame, wanted.scale, wanted.view);
    // With a frame: the look, the frame's bytes (packed rows: colours, and
    // alpha only where the plate has it), then a tail with the render's times
    // or its error; without one, only the look.
    let pixels = null;
    const answer = await binary(`api/edit?${query}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(change),
    }, times, (header) => {
      const look = part(new Uint8Array(Number(header('X-Look-Bytes'))));
      if (header('X-Frame-View') === null) return [look];
      const view = parseView(header('X-Frame-View'));
      const columns = header('X-Frame-Alpha-Columns')?.split(',').map(Number);
      pixels = pixelPart(view.outWidth, view.outHeight, columns ? { first: columns[0], end: columns[1] } : null);
      return [look, pixels.part];
    });
    const look = JSON.parse(new TextDecoder().decode(answer.parts[0].bytes));
    if (!pixels) return { look, image: null, error: answer.header('X-Frame-Error') };
    const tail = JSON.parse(answer.tail);
    if (tail.error) return { look, image: null, error: tail.error };
    // A render with alpha where its plate had none: the frame comes again,
    // whole.
    if (tail.alpha) return { look, image: null, error: null };
    const image = pixels.pixels();
    times.received = performance.now();
    const server = serverTimes(answer, { render: tail.renderMilliseconds, bytes: tail.bytesMilliseconds });
    return { look, image: frameFrom(answer, wanted.scale, image, times, server), error: null };
  },

  // A frame as canvas bytes, or null when a newer request superseded it on the
  // server. kind: 'frame' (rendered) or 'plate'; view: the part wanted and its
  // size (frame_view.h), the whole frame without it.
  async image(kind, frame, scale, view) {
    const times = { sent: performance.now() };
    const answer = await binary(`api/${kind}?${frameQuery(frame, scale, view)}`, {}, times);
    if (answer.status === 409) return null;
    times.received = performance.now();
    return frameFrom(answer, scale, new Uint8ClampedArray(answer.parts[0].bytes.buffer), times, serverTimes(answer));
  },
};
