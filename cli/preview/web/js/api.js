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

// The answer's body, read as it arrives into one array of its announced size,
// so that copying it happens while the rest is still on its way instead of all
// at the end. (Chromium may see the stream drained before it hears that the
// load is complete, and then lists the finished load as cancelled in its
// developer tools; every byte has arrived by then, and a short body is an
// error here.)
async function readBody(response) {
  const size = Number(response.headers.get('Content-Length'));
  const bytes = new Uint8Array(size);
  const reader = response.body.getReader();
  let at = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (at + value.length > size) throw new Error(`${response.url}: more bytes than announced`);
    bytes.set(value, at);
    at += value.length;
  }
  if (at !== size) throw new Error(`${response.url}: the answer ended after ${at} of ${size} bytes`);
  return bytes.buffer;
}

// The request's answer { status, header(name), body: ArrayBuffer }; rejects
// with the server's message when it answers with an error. 409 (superseded) is
// an answer, not an error.
async function binary(url, init, times) {
  const response = await fetch(url, init);
  times.headers = performance.now();
  if (!response.ok && response.status !== 409) await json(response);
  return {
    status: response.status,
    header: (name) => response.headers.get(name),
    body: await readBody(response),
  };
}

// A frame from an answer: its numbers from the headers, its bytes (red, green,
// blue, alpha; the view's out size) from `offset` in the body.
function frameFrom(answer, scale, offset, times) {
  const view = parseView(answer.header('X-Frame-View'));
  const bytes = new Uint8ClampedArray(answer.body, offset, view.outWidth * view.outHeight * 4);
  return {
    frame: Number(answer.header('X-Frame-Number')),
    width: Number(answer.header('X-Frame-Width')),
    height: Number(answer.header('X-Frame-Height')),
    view,
    renderMs: Number(answer.header('X-Render-Milliseconds') || 0),
    serverTiming: answer.header('Server-Timing'),
    scale,
    bytes,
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
  // rendered with the new look comes in the same answer: { look, image } where
  // image is null when the render was superseded, and error says why a render
  // failed (the edit stands).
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
    const answer = await binary(`api/edit?${query}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(change),
    }, times);
    times.received = performance.now();
    const lookBytes = Number(answer.header('X-Look-Bytes'));
    const look = JSON.parse(new TextDecoder().decode(new Uint8Array(answer.body, 0, lookBytes)));
    const hasFrame = answer.header('X-Frame-View') !== null;
    return {
      look,
      image: hasFrame ? frameFrom(answer, wanted.scale, lookBytes, times) : null,
      error: answer.header('X-Frame-Error'),
    };
  },

  // A frame as canvas bytes, or null when a newer request superseded it on the
  // server. kind: 'frame' (rendered) or 'plate'; view: the part wanted and its
  // size (frame_view.h), the whole frame without it.
  async image(kind, frame, scale, view) {
    const times = { sent: performance.now() };
    const answer = await binary(`api/${kind}?${frameQuery(frame, scale, view)}`, {}, times);
    if (answer.status === 409) return null;
    times.received = performance.now();
    return frameFrom(answer, scale, 0, times);
  },
};
