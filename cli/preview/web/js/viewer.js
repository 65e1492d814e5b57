// The image area: draws the rendered frame, the untouched plate, or a wipe
// between the two, at fit, 1:1 or 2:1 (image pixels to screen pixels), panned
// by dragging. A frame rendered at reduced resolution is drawn at the size of
// the full frame, as a host's preview does.
//
// The viewer says which part of the frame it needs and at what size
// (wanted()): at fit the whole frame at the size it is drawn, when that is
// smaller than the frame (the server reduces it by area averaging, as a canvas
// would); at 1:1 and 2:1 the visible part and a margin around it at its own size,
// so the pixels on screen are the module's, each drawn as one or 2 x 2 screen
// pixels. A pan that leaves the part it has calls onViewChange.
//
// Where the bytes are drawn one to one (at fit when the server reduced them,
// and at 1:1 at full resolution) they go straight into the view with
// putImageData. An enlarged image (reduced resolution, 2:1) shown alone goes
// at its own size into a layer under the view, which the compositor stretches
// with square pixels: drawn scaled on the software-rendered canvas instead, a
// 960 x 540 frame cost about 1.5 ms more before it was on screen, and a pan
// now only moves the layer. Only the wipe draws enlarged images through a
// canvas of their own.
// The checkerboard under transparent parts is an element behind the canvas, so
// a frame costs the canvas no fills: on a software-rendered canvas the
// background, checkerboard and a scaled copy took about 5 ms a frame.

import { giveBytes } from './frame_buffers.js';

// Canvas bytes as a surface: the image data, and a canvas of it made only when
// the image is drawn scaled. The canvas of each kind is kept and refilled:
// making one per frame costs more than the copy.
function surfaceOf(previous, image) {
  const { outWidth, outHeight } = image.view;
  return {
    data: new ImageData(image.bytes, outWidth, outHeight),
    canvas: previous?.canvas ?? null,
    filled: false,
    scale: image.scale,
    width: image.width,
    height: image.height,
    view: image.view,
  };
}

function scalable(surface) {
  if (!surface.filled) {
    const canvas = surface.canvas ?? document.createElement('canvas');
    if (canvas.width !== surface.data.width || canvas.height !== surface.data.height) {
      canvas.width = surface.data.width;
      canvas.height = surface.data.height;
    }
    canvas.getContext('2d').putImageData(surface.data, 0, 0);
    surface.canvas = canvas;
    surface.filled = true;
  }
  return surface.canvas;
}

// The part of the frame kept around the visible one at 1:1 and 2:1, as a
// share of the visible size on each side: small pans need no new bytes.
const MARGIN = 0.125;

function contains(outer, inner) {
  return inner.x >= outer.x && inner.y >= outer.y &&
    inner.x + inner.width <= outer.x + outer.width && inner.y + inner.height <= outer.y + outer.height;
}

// Places `element` over `rect` (canvas pixels) in CSS pixels at this device
// pixel ratio, unless `lastAt` says it is there already; returns where it is,
// as a key to compare with the next time, so that a frame that moves nothing
// touches no style.
function placeAt(element, rect, ratio, lastAt) {
  const at = `${rect.x},${rect.y},${rect.width},${rect.height},${ratio}`;
  if (at === lastAt) return at;
  const style = element.style;
  style.left = `${rect.x / ratio}px`;
  style.top = `${rect.y / ratio}px`;
  style.width = `${rect.width / ratio}px`;
  style.height = `${rect.height / ratio}px`;
  return at;
}

export class Viewer {
  constructor(container, canvas, checker, layer) {
    this.container = container;
    this.canvas = canvas;
    this.context = canvas.getContext('2d');
    this.checker = checker;
    this.checkerAt = '';
    this.layer = layer;
    this.layerHolds = null;  // the surface whose bytes the layer holds
    this.layerAt = '';       // where it is placed; '' when hidden
    this.mode = 'after';
    this.zoom = 'fit';
    this.pan = { x: 0, y: 0 };
    this.wipe = 0.5;
    this.full = { width: 1, height: 1 };
    this.surfaces = { after: null, before: null };
    this.onViewChange = () => {};
    new ResizeObserver(() => this.resize()).observe(container);
    this.listen();
    this.resize();
  }

  setFullSize(width, height) {
    this.full = { width, height };
    this.draw();
  }

  // image: { width, height, view, bytes, scale } from the api. The bytes of
  // the image it replaces are drawn no more, and hold a later frame
  // (frame_buffers.js): the viewer is the last to read a frame's bytes.
  show(kind, image) {
    const previous = this.surfaces[kind];
    this.surfaces[kind] = image ? surfaceOf(previous, image) : null;
    this.draw();
    if (previous && previous.data.data !== image?.bytes) giveBytes(previous.data.data);
  }

  // The view (frame_view.h) to ask for of a frame rendered at 1/scale.
  wanted(scale) {
    const width = Math.ceil(this.full.width / scale);
    const height = Math.ceil(this.full.height / scale);
    const place = this.placement();
    if (this.zoom === 'fit') {
      // Drawn at place's size: never more pixels than that, never more than the frame.
      const outWidth = Math.min(width, Math.max(1, place.width));
      const outHeight = Math.min(height, Math.max(1, place.height));
      return { x: 0, y: 0, width, height, outWidth, outHeight };
    }
    // Screen pixels per rendered pixel.
    const kx = place.width / width;
    const ky = place.height / height;
    const mx = (this.canvas.width * MARGIN) / kx;
    const my = (this.canvas.height * MARGIN) / ky;
    const clampX = (v) => Math.min(width, Math.max(0, v));
    const clampY = (v) => Math.min(height, Math.max(0, v));
    const x0 = clampX(Math.floor(-place.x / kx - mx));
    const x1 = clampX(Math.ceil((this.canvas.width - place.x) / kx + mx));
    const y0 = clampY(Math.floor(-place.y / ky - my));
    const y1 = clampY(Math.ceil((this.canvas.height - place.y) / ky + my));
    // Panned wholly away: one pixel keeps the request valid.
    const x = Math.min(x0, width - 1);
    const y = Math.min(y0, height - 1);
    const w = Math.max(1, x1 - x);
    const h = Math.max(1, y1 - y);
    return { x, y, width: w, height: h, outWidth: w, outHeight: h };
  }

  // Whether the surface of `kind` holds what wanted(scale) asks for.
  covers(kind, scale) {
    const surface = this.surfaces[kind];
    if (!surface || surface.scale !== scale) return false;
    const want = this.wanted(scale);
    const have = surface.view;
    if (this.zoom === 'fit') return have.outWidth === want.outWidth && have.outHeight === want.outHeight;
    return have.outWidth === have.width && contains(have, want);
  }

  setMode(mode) {
    this.mode = mode;
    this.draw();
  }

  setZoom(zoom) {
    this.zoom = zoom;
    this.pan = { x: 0, y: 0 };
    this.draw();
    this.onViewChange();
  }

  resize() {
    const ratio = window.devicePixelRatio || 1;
    this.canvas.width = Math.max(1, Math.round(this.container.clientWidth * ratio));
    this.canvas.height = Math.max(1, Math.round(this.container.clientHeight * ratio));
    this.draw();
    this.onViewChange();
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

  // The checkerboard element under the image's place on the canvas.
  placeChecker(place) {
    const ratio = window.devicePixelRatio || 1;
    const at = placeAt(this.checker, place, ratio, this.checkerAt);
    if (at === this.checkerAt) return;
    this.checkerAt = at;
    this.checker.style.backgroundSize = `${32 / ratio}px ${32 / ratio}px`;
  }

  // The layer showing `surface` at `rect` (canvas pixels).
  showInLayer(surface, rect) {
    if (this.layerHolds !== surface) {
      const { data } = surface;
      if (this.layer.width !== data.width || this.layer.height !== data.height) {
        this.layer.width = data.width;
        this.layer.height = data.height;
      }
      this.layer.getContext('2d').putImageData(data, 0, 0);
      this.layerHolds = surface;
    }
    const at = placeAt(this.layer, rect, window.devicePixelRatio || 1, this.layerAt);
    if (at === this.layerAt) return;
    this.layerAt = at;
    this.layer.style.display = 'block';
  }

  hideLayer() {
    if (this.layerAt === '') return;
    this.layerAt = '';
    this.layer.style.display = 'none';
  }

  draw() {
    const c = this.context;
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.clearRect(0, 0, this.canvas.width, this.canvas.height);
    const place = this.placement();
    this.placeChecker(place);
    // The canvas never draws an image smaller (the server reduces it), so it
    // only ever enlarges: pixels stay square, as in any compositor's viewer,
    // and a frame at reduced resolution shows its own pixels rather than values
    // the browser would invent between them (and nearest costs the software
    // canvas less than bilinear).
    c.imageSmoothingEnabled = false;

    // The surface's part of the frame, placed where it lies in the frame; one
    // to one when its bytes are canvas pixels as they stand.
    const rectOf = (surface) => {
      const { view } = surface;
      const kx = place.width / surface.width;
      const ky = place.height / surface.height;
      const x = place.x + view.x * kx;
      const y = place.y + view.y * ky;
      const width = view.width * kx;
      const height = view.height * ky;
      const oneToOne = width === view.outWidth && height === view.outHeight && Number.isInteger(x) && Number.isInteger(y);
      return { x, y, width, height, oneToOne };
    };
    // The part [from, to) of the image's width, from one surface.
    const drawPart = (surface, from, to) => {
      if (!surface || to <= from) return;
      const { view } = surface;
      const { x, y, width, height, oneToOne } = rectOf(surface);
      const left = place.x + from * place.width;
      const right = place.x + to * place.width;
      if (oneToOne) {
        // One to one: the bytes themselves, the part between left and right.
        const first = Math.max(0, Math.round(left - x));
        const end = Math.min(view.outWidth, Math.round(right - x));
        if (end > first) c.putImageData(surface.data, x, y, first, 0, end - first, view.outHeight);
        return;
      }
      c.save();
      c.beginPath();
      c.rect(left, place.y, right - left, place.height);
      c.clip();
      c.drawImage(scalable(surface), 0, 0, view.outWidth, view.outHeight, x, y, width, height);
      c.restore();
    };
    const alone = this.mode === 'wipe' ? null : this.surfaces[this.mode];
    const rect = alone ? rectOf(alone) : null;
    if (rect && !rect.oneToOne) {
      this.showInLayer(alone, rect);
      return;
    }
    this.hideLayer();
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
        this.onViewChange();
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
