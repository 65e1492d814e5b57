// The image area: draws the rendered frame, the untouched plate, or a wipe
// between the two, at fit, 1:1 or 2:1 (image pixels to screen pixels), panned
// by dragging. A frame rendered at reduced resolution is drawn at the size of
// the full frame, as a host's preview does.

const CHECKER = 16;

function checkerPattern(context) {
  const tile = document.createElement('canvas');
  tile.width = tile.height = CHECKER * 2;
  const t = tile.getContext('2d');
  t.fillStyle = '#2a2b2e';
  t.fillRect(0, 0, CHECKER * 2, CHECKER * 2);
  t.fillStyle = '#333438';
  t.fillRect(0, 0, CHECKER, CHECKER);
  t.fillRect(CHECKER, CHECKER, CHECKER, CHECKER);
  return context.createPattern(tile, 'repeat');
}

// Canvas bytes into a bitmap the view can scale. The surface of each kind is
// kept and refilled: making a canvas per frame costs more than the copy.
function fillSurface(surface, image) {
  const canvas = surface ?? document.createElement('canvas');
  if (canvas.width !== image.width || canvas.height !== image.height) {
    canvas.width = image.width;
    canvas.height = image.height;
  }
  canvas.getContext('2d').putImageData(new ImageData(image.bytes, image.width, image.height), 0, 0);
  return canvas;
}

export class Viewer {
  constructor(container, canvas) {
    this.container = container;
    this.canvas = canvas;
    this.context = canvas.getContext('2d');
    this.checker = checkerPattern(this.context);
    this.mode = 'after';
    this.zoom = 'fit';
    this.pan = { x: 0, y: 0 };
    this.wipe = 0.5;
    this.full = { width: 1, height: 1 };
    this.surfaces = { after: null, before: null };
    new ResizeObserver(() => this.resize()).observe(container);
    this.listen();
    this.resize();
  }

  setFullSize(width, height) {
    this.full = { width, height };
    this.draw();
  }

  // image: { width, height, bytes, scale } from the api.
  show(kind, image) {
    const canvas = image ? fillSurface(this.surfaces[kind]?.canvas, image) : null;
    this.surfaces[kind] = canvas ? { canvas, scale: image.scale } : null;
    this.draw();
  }

  setMode(mode) {
    this.mode = mode;
    this.draw();
  }

  setZoom(zoom) {
    this.zoom = zoom;
    this.pan = { x: 0, y: 0 };
    this.draw();
  }

  resize() {
    const ratio = window.devicePixelRatio || 1;
    this.canvas.width = Math.max(1, Math.round(this.container.clientWidth * ratio));
    this.canvas.height = Math.max(1, Math.round(this.container.clientHeight * ratio));
    this.draw();
  }

  // Screen pixels per full-resolution image pixel.
  scale() {
    if (this.zoom !== 'fit') return Number(this.zoom);
    const margin = 0.94;
    return Math.min(this.canvas.width / this.full.width, this.canvas.height / this.full.height) * margin;
  }

  // The image's rectangle on the canvas.
  placement() {
    const s = this.scale();
    const width = this.full.width * s;
    const height = this.full.height * s;
    return {
      x: Math.round((this.canvas.width - width) / 2 + this.pan.x),
      y: Math.round((this.canvas.height - height) / 2 + this.pan.y),
      width: Math.round(width),
      height: Math.round(height),
    };
  }

  draw() {
    const c = this.context;
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.fillStyle = '#0e0f10';
    c.fillRect(0, 0, this.canvas.width, this.canvas.height);
    const place = this.placement();
    c.fillStyle = this.checker;
    c.fillRect(place.x, place.y, place.width, place.height);
    // Enlarged pixels stay square, as in any compositor's viewer.
    c.imageSmoothingEnabled = this.scale() < 1;

    const drawPart = (surface, from, to) => {
      if (!surface || to <= from) return;
      const sw = surface.canvas.width;
      const sh = surface.canvas.height;
      c.save();
      c.beginPath();
      c.rect(place.x + from * place.width, place.y, (to - from) * place.width, place.height);
      c.clip();
      c.drawImage(surface.canvas, 0, 0, sw, sh, place.x, place.y, place.width, place.height);
      c.restore();
    };
    if (this.mode === 'wipe') {
      drawPart(this.surfaces.before, 0, this.wipe);
      drawPart(this.surfaces.after, this.wipe, 1);
      const x = Math.round(place.x + this.wipe * place.width) + 0.5;
      c.strokeStyle = '#e0a040';
      c.lineWidth = Math.max(1, window.devicePixelRatio || 1);
      c.beginPath();
      c.moveTo(x, Math.max(0, place.y));
      c.lineTo(x, Math.min(this.canvas.height, place.y + place.height));
      c.stroke();
      c.fillStyle = '#e0a040';
      const mid = place.y + place.height / 2;
      c.beginPath();
      c.arc(x, mid, 6 * (window.devicePixelRatio || 1), 0, Math.PI * 2);
      c.fill();
    } else {
      drawPart(this.surfaces[this.mode], 0, 1);
    }
  }

  listen() {
    let drag = null;
    const ratio = () => window.devicePixelRatio || 1;
    const nearWipe = (event) => {
      if (this.mode !== 'wipe') return false;
      const place = this.placement();
      const x = event.offsetX * ratio();
      return Math.abs(x - (place.x + this.wipe * place.width)) < 10 * ratio();
    };
    this.canvas.addEventListener('pointerdown', (event) => {
      drag = { wipe: nearWipe(event), x: event.clientX, y: event.clientY, pan: { ...this.pan } };
      this.canvas.setPointerCapture(event.pointerId);
      this.container.classList.toggle('panning', !drag.wipe);
    });
    this.canvas.addEventListener('pointermove', (event) => {
      if (!drag) {
        this.container.classList.toggle('wiping', nearWipe(event));
        return;
      }
      if (drag.wipe) {
        const place = this.placement();
        this.wipe = Math.min(1, Math.max(0, (event.offsetX * ratio() - place.x) / place.width));
      } else {
        this.pan = {
          x: drag.pan.x + (event.clientX - drag.x) * ratio(),
          y: drag.pan.y + (event.clientY - drag.y) * ratio(),
        };
      }
      this.draw();
    });
    const end = () => {
      drag = null;
      this.container.classList.remove('panning');
    };
    this.canvas.addEventListener('pointerup', end);
    this.canvas.addEventListener('pointercancel', end);
  }
}
