// The preview server's routes. Every URL is relative to the page, whose path
// starts with the access token, so the token goes with every request.

async function json(response) {
  const body = await response.json().catch(() => ({}));
  if (!response.ok) throw new Error(body.error || `${response.status} ${response.statusText}`);
  return body;
}

export const api = {
  session: () => fetch('api/session').then(json),
  look: (frame) => fetch(`api/look?frame=${frame}`).then(json),
  edit: (change, frame) =>
    fetch(`api/edit?frame=${frame}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(change),
    }).then(json),
  save: () => fetch('api/save', { method: 'POST' }).then(json),
  command: () => fetch('api/command').then(json),

  // A frame as canvas bytes (red, green, blue, alpha), or null when a newer
  // request superseded it on the server. kind: 'frame' (rendered) or 'plate'.
  async image(kind, frame, scale) {
    const response = await fetch(`api/${kind}?frame=${frame}&scale=${scale}`);
    if (response.status === 409) return null;
    if (!response.ok) await json(response);
    const bytes = new Uint8ClampedArray(await response.arrayBuffer());
    return {
      frame: Number(response.headers.get('X-Frame-Number')),
      width: Number(response.headers.get('X-Frame-Width')),
      height: Number(response.headers.get('X-Frame-Height')),
      renderMs: Number(response.headers.get('X-Render-Milliseconds') || 0),
      scale,
      bytes,
    };
  },
};
