// The preview server's routes. Every URL is relative to the page, whose path
// starts with the access token, so the token goes with every request.
//
// Frames come through XMLHttpRequest rather than fetch: Chromium hands a large
// body to the page much sooner that way (8 MB over the loopback interface:
// 44 ms against fetch's arrayBuffer() 62 ms; 2 MB: 10 against 22 ms).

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

// The request as an ArrayBuffer reply; rejects with the server's message when
// it answers with an error. 409 (superseded) is an answer, not an error.
function binary(method, url, body, times) {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open(method, url);
    request.responseType = 'arraybuffer';
    request.onreadystatechange = () => {
      if (request.readyState === XMLHttpRequest.HEADERS_RECEIVED) times.headers = performance.now();
    };
    request.onload = () => {
      if (request.status < 400 || request.status === 409) {
        resolve(request);
        return;
      }
      let message = `${request.status} ${request.statusText}`;
      try {
        message = JSON.parse(new TextDecoder().decode(request.response)).error || message;
      } catch {
        // not a JSON answer: the status says it
      }
      reject(new Error(message));
    };
    request.onerror = () => reject(new Error(`${url}: no answer from the preview server`));
    if (body === undefined) {
      request.send();
    } else {
      request.setRequestHeader('Content-Type', 'application/json');
      request.send(body);
    }
  });
}

// A frame from a reply: its numbers from the headers, its bytes (red, green,
// blue, alpha; the view's out size) from `offset` in the body.
function frameFrom(request, scale, offset, times) {
  const header = (name) => request.getResponseHeader(name);
  const view = parseView(header('X-Frame-View'));
  const bytes = new Uint8ClampedArray(request.response, offset, view.outWidth * view.outHeight * 4);
  return {
    frame: Number(header('X-Frame-Number')),
    width: Number(header('X-Frame-Width')),
    height: Number(header('X-Frame-Height')),
    view,
    renderMs: Number(header('X-Render-Milliseconds') || 0),
    serverTiming: header('Server-Timing'),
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
    const request = await binary('POST', `api/edit?${query}`, JSON.stringify(change), times);
    times.received = performance.now();
    const lookBytes = Number(request.getResponseHeader('X-Look-Bytes'));
    const look = JSON.parse(new TextDecoder().decode(new Uint8Array(request.response, 0, lookBytes)));
    const hasFrame = request.getResponseHeader('X-Frame-View') !== null;
    return {
      look,
      image: hasFrame ? frameFrom(request, wanted.scale, lookBytes, times) : null,
      error: request.getResponseHeader('X-Frame-Error'),
    };
  },

  // A frame as canvas bytes, or null when a newer request superseded it on the
  // server. kind: 'frame' (rendered) or 'plate'; view: the part wanted and its
  // size (frame_view.h), the whole frame without it.
  async image(kind, frame, scale, view) {
    const times = { sent: performance.now() };
    const request = await binary('GET', `api/${kind}?${frameQuery(frame, scale, view)}`, undefined, times);
    if (request.status === 409) return null;
    times.received = performance.now();
    return frameFrom(request, scale, 0, times);
  },
};
