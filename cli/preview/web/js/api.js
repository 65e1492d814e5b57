// The preview server's routes. Every URL is relative to the page, whose path
// starts with the access token, so the token goes with every request.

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

// The answer's body, read as it arrives into one array of `size` bytes (its
// announced length unless given), so that copying it happens while the rest is
// still on its way instead of all at the end; what follows those bytes (the
// tail of a frame sent as it renders) is returned apart. (Chromium may see the
// stream drained before it hears that the load is complete, and then lists the
// finished load as cancelled in its developer tools; every byte has arrived by
// then, and a short body is an error here.)
async function readBody(response, size = Number(response.headers.get('Content-Length'))) {
  const bytes = new Uint8Array(size);
  const tail = [];
  const reader = response.body.getReader();
  let at = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    const fits = Math.min(value.length, size - at);
    bytes.set(fits === value.length ? value : value.subarray(0, fits), at);
    at += fits;
    if (fits < value.length) tail.push(value.subarray(fits));
  }
  if (at !== size) throw new Error(`${response.url}: the answer ended after ${at} of ${size} bytes`);
  return { body: bytes.buffer, tail: new TextDecoder().decode(concat(tail)) };
}

function concat(parts) {
  const whole = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    whole.set(part, at);
    at += part.length;
  }
  return whole;
}

// The request's answer { status, header(name), body: ArrayBuffer, tail }; rejects
// with the server's message when it answers with an error. 409 (superseded) is
// an answer, not an error. `sizeOf(header)` gives the size of the body before
// its tail, where the length is not announced.
async function binary(url, init, times, sizeOf = () => undefined) {
  const response = await fetch(url, init);
  times.headers = performance.now();
  if (!response.ok && response.status !== 409) await json(response);
  const header = (name) => response.headers.get(name);
  const { body, tail } = await readBody(response, sizeOf(header));
  return { status: response.status, header, body, tail };
}

// The server's times of a frame (ms): from Server-Timing, and `more`.
function serverTimes(answer, more = {}) {
  const times = {};
  for (const part of (answer.header('Server-Timing') ?? '').split(',')) {
    const match = /^\s*(\w+);dur=([\d.]+)/.exec(part);
    if (match) times[match[1]] = Number(match[2]);
  }
  return { ...times, ...more };
}

function viewBytes(view) {
  return view.outWidth * view.outHeight * 4;
}

// A frame from an answer: its numbers from the headers, its bytes (red, green,
// blue, alpha; the view's out size) from `offset` in the body; `server` holds
// the server's times (render, bytes, edit).
function frameFrom(answer, scale, offset, times, server) {
  const view = parseView(answer.header('X-Frame-View'));
  return {
    frame: Number(answer.header('X-Frame-Number')),
    width: Number(answer.header('X-Frame-Width')),
    height: Number(answer.header('X-Frame-Height')),
    view,
    renderMs: server.render ?? 0,
    server,
    scale,
    bytes: new Uint8ClampedArray(answer.body, offset, viewBytes(view)),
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
    // With a frame: the look, the frame's bytes, then a tail with the
    // render's times or its error; without one, only the look.
    const answer = await binary(`api/edit?${query}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(change),
    }, times, (header) => header('X-Frame-View') === null ? undefined
      : Number(header('X-Look-Bytes')) + viewBytes(parseView(header('X-Frame-View'))));
    times.received = performance.now();
    const lookBytes = Number(answer.header('X-Look-Bytes'));
    const look = JSON.parse(new TextDecoder().decode(new Uint8Array(answer.body, 0, lookBytes)));
    if (answer.header('X-Frame-View') === null) return { look, image: null, error: answer.header('X-Frame-Error') };
    const tail = JSON.parse(answer.tail);
    if (tail.error) return { look, image: null, error: tail.error };
    const server = serverTimes(answer, { render: tail.renderMilliseconds, bytes: tail.bytesMilliseconds });
    return { look, image: frameFrom(answer, wanted.scale, lookBytes, times, server), error: null };
  },

  // A frame as canvas bytes, or null when a newer request superseded it on the
  // server. kind: 'frame' (rendered) or 'plate'; view: the part wanted and its
  // size (frame_view.h), the whole frame without it.
  async image(kind, frame, scale, view) {
    const times = { sent: performance.now() };
    const answer = await binary(`api/${kind}?${frameQuery(frame, scale, view)}`, {}, times);
    if (answer.status === 409) return null;
    times.received = performance.now();
    return frameFrom(answer, scale, 0, times, serverTimes(answer));
  },
};
