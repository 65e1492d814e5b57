// The preview page: loads what the server describes (input, frames, controls
// the module declared, the look), and keeps the viewer showing the module's
// render of the current frame with the current look. Edits go to the server one
// at a time, the newest value of each control winning; frames are asked for one
// at a time, so a slow render is never followed by a queue of stale ones.

import { api } from './api.js';
import { Controls } from './controls.js';
import { Player } from './player.js';
import { Timeline } from './timeline.js';
import { Viewer } from './viewer.js';

const $ = (id) => document.getElementById(id);

const state = {
  description: null,
  frames: [],
  index: 0,
  scale: 1,
  view: 'after',
  look: null,
  plateKey: '',
};
const stats = { renderMs: 0, onScreenMs: null, firstPixelMs: null, changes: [], shown: 0 };
let lastAfter = null;
// Everything the page is still waiting for, so a test or a measurement can
// wait until what it asked for is on screen.
const inFlight = new Set();
function track(promise) {
  inFlight.add(promise);
  promise.finally(() => inFlight.delete(promise)).catch(() => {});
  return promise;
}
let viewer;
let controls;
let timeline;
let player;

function frame() {
  return state.frames[state.index];
}

// ---- messages --------------------------------------------------------------

let toastTimer = 0;
function toast(text, isError = false) {
  if (isError) console.error(text);  // for the developer tools, and the tests
  const box = $('toast');
  box.textContent = text;
  box.classList.toggle('error', isError);
  box.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => (box.hidden = true), isError ? 6000 : 2500);
}

// ---- frames ----------------------------------------------------------------

let running = null;
let queued = false;
let pendingSince = null;
// Frame requests are numbered as they are sent; a frame older than the one on
// screen is never drawn over it (an edit's frame and a refresh can cross).
let requested = 0;
let onScreen = 0;

// Shows the current frame with the current look; resolves once what was asked
// for when it was called is on screen.
function refresh() {
  return track(refreshNow());
}

async function refreshNow() {
  if (running) {
    queued = true;
    return running;
  }
  running = (async () => {
    do {
      queued = false;
      await drawOnce();
    } while (queued);
  })();
  try {
    await running;
  } finally {
    running = null;
  }
}

// What the viewer needs now: the frame, the resolution and the part of it.
function wanted() {
  return { frame: frame(), scale: state.scale, view: viewer.wanted(state.scale) };
}

function sameWanted(a, b) {
  return a.frame === b.frame && a.scale === b.scale && JSON.stringify(a.view) === JSON.stringify(b.view);
}

async function drawOnce() {
  const since = pendingSince;
  pendingSince = null;
  const want = wanted();
  const number = ++requested;
  const plateKey = JSON.stringify(want);
  $('busy').hidden = false;
  try {
    const wantsPlate = state.view !== 'after' && state.plateKey !== plateKey;
    const [after, plate] = await Promise.all([
      api.image('frame', want.frame, want.scale, want.view),
      wantsPlate ? api.image('plate', want.frame, want.scale, want.view) : Promise.resolve(undefined),
    ]);
    if (plate) {
      viewer.show('before', plate);
      state.plateKey = plateKey;
    }
    if (!after) return;  // superseded: a newer request is on its way
    present(after, since, number);
  } catch (error) {
    toast(error.message, true);
  } finally {
    $('busy').hidden = true;
  }
}

// Draws a rendered frame that arrived, and measures when it is on screen.
function present(after, since, number) {
  if (number < onScreen) return;
  onScreen = number;
  const times = { ...after.times, since, drawing: performance.now() };
  viewer.show('after', after);
  times.drawn = performance.now();
  lastAfter = after;
  stats.shown += 1;
  stats.renderMs = after.renderMs;
  // On screen means painted: the task after the next animation frame runs once
  // that frame's paint (which rasterises the canvas) is done. Timed without
  // holding up the next request.
  track(new Promise((resolve) => requestAnimationFrame(() => {
    times.animationFrame = performance.now();
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      times.painted = performance.now();
      stats.firstPixelMs ??= times.painted;  // since the page's navigation started
      if (since !== null) {
        stats.onScreenMs = times.painted - since;
        stats.changes.push({ scale: after.scale, onScreenMs: stats.onScreenMs, renderMs: after.renderMs, parts: breakdown(times, after) });
      }
      showTimes();
      resolve();
    };
    channel.port2.postMessage(null);
  })));
}

// Where the time from a change to the screen went, in milliseconds.
function breakdown(t, image) {
  const { server } = image;
  return {
    queued: t.sent - t.since,            // the change waiting to be sent
    untilHeaders: t.headers - t.sent,    // the request there and the headers back (an edit's frame
                                         // renders meanwhile; another frame before its headers)
    edit: server.edit ?? 0,              // the edit and the look (server)
    render: server.render ?? 0,          // the module's render (server), with the bytes made as it went
    bytes: server.bytes ?? 0,            // the bytes made after it (server)
    body: t.received - t.headers,        // the body through the browser
    toDraw: t.drawing - t.received,
    draw: t.drawn - t.drawing,           // putImageData and drawImage, recorded
    toFrame: t.animationFrame - t.drawn, // waiting for the next animation frame
    paint: t.painted - t.animationFrame, // that frame's paint
  };
}

function showTimes() {
  const parts = [`render ${stats.renderMs.toFixed(1)} ms`];
  if (stats.onScreenMs !== null) parts.push(`change to screen ${stats.onScreenMs.toFixed(1)} ms`);
  if (player?.playing) parts.push(`${player.rate().toFixed(1)} fps`);
  $('times').textContent = parts.join(' · ');
}

function showFrameNumber() {
  const { frames } = state;
  $('frame-no').textContent = String(frame());
  $('frame-no').title = `Frame ${frame()} of ${frames[0]}–${frames[frames.length - 1]}`;
}

function animated() {
  return state.look.params.some((p) => p.keys);
}

function setIndex(index) {
  return track(moveTo(index));
}

async function moveTo(index) {
  const count = state.frames.length;
  state.index = Math.min(count - 1, Math.max(0, index));
  timeline.index = state.index;
  showFrameNumber();
  if (animated()) {
    // The controls show the interpolated values at this frame, as the host
    // reads them.
    try {
      applyLook(await api.look(frame()));
    } catch (error) {
      toast(error.message, true);
    }
  }
  await refresh();
}

// ---- the look --------------------------------------------------------------

function applyLook(look) {
  state.look = look;
  controls.update(look, frame());
  timeline.showKeys(look);
}

function param(id) {
  return state.look.params.find((p) => p.id === id);
}

const pendingEdits = new Map();
let editing = null;

function queueEdit(change) {
  pendingEdits.set(change.id, { change, since: performance.now() });
  if (!editing) editing = track(flushEdits().finally(() => (editing = null)));
}

// The last change of a burst brings its frame in the same answer (one round
// trip instead of two); a change with more behind it, or while a frame is on
// its way, only updates the look and the frame follows.
async function flushEdits() {
  while (pendingEdits.size > 0) {
    const [id, { change, since }] = pendingEdits.entries().next().value;
    pendingEdits.delete(id);
    const earliest = pendingSince === null ? since : Math.min(pendingSince, since);
    const want = pendingEdits.size === 0 && !running ? wanted() : null;
    const number = want ? ++requested : 0;
    try {
      const reply = await api.edit(change, frame(), want);
      applyLook(reply.look);
      if (reply.error) toast(reply.error, true);
      if (reply.image && pendingEdits.size === 0 && !running && sameWanted(want, wanted())) {
        pendingSince = null;
        present(reply.image, earliest, number);
      } else {
        pendingSince = earliest;
        refresh();
      }
    } catch (error) {
      toast(error.message, true);
      controls.markInvalid(id);
    }
  }
}

// A value set on an animated control sets the key at this frame.
function change(id, value) {
  const current = param(id);
  if (current?.keys) {
    const keys = current.keys.filter((k) => k.frame !== frame());
    keys.push({ frame: frame(), value });
    keys.sort((a, b) => a.frame - b.frame);
    queueEdit({ id, keys });
  } else {
    queueEdit({ id, value });
  }
}

function toggleKey(id) {
  const current = param(id);
  const value = current.current ?? current.value;
  if (!current.keys) {
    queueEdit({ id, keys: [{ frame: frame(), value }] });
    return;
  }
  const others = current.keys.filter((k) => k.frame !== frame());
  if (others.length === current.keys.length) {
    others.push({ frame: frame(), value });
    others.sort((a, b) => a.frame - b.frame);
    queueEdit({ id, keys: others });
  } else if (others.length === 0) {
    queueEdit({ id, value });  // the last key gone: the value stays, unanimated
  } else {
    queueEdit({ id, keys: others });
  }
}

// ---- toolbar ---------------------------------------------------------------

function pressOne(attribute, value) {
  for (const button of document.querySelectorAll(`[data-${attribute}]`)) {
    button.setAttribute('aria-pressed', String(button.dataset[attribute] === String(value)));
  }
}

function setView(view) {
  state.view = view;
  pressOne('view', view);
  viewer.setMode(view);
  refresh();
}

function setZoom(zoom) {
  pressOne('zoom', zoom);
  viewer.setZoom(zoom);
}

function setScale(scale) {
  state.scale = scale;
  pressOne('scale', scale);
  pendingSince = performance.now();
  refresh();
}

async function save() {
  try {
    const { saved } = await api.save();
    toast(`Saved ${saved}`);
  } catch (error) {
    toast(error.message, true);
  }
}

async function copyCommand() {
  try {
    const { command } = await api.command();
    $('command-text').value = command;
    $('command-dialog').showModal();
    $('command-text').select();
    try {
      await navigator.clipboard.writeText(command);
      toast('Command copied');
    } catch {
      // Without clipboard access the command stays selected in the dialog.
    }
  } catch (error) {
    toast(error.message, true);
  }
}

function togglePlay() {
  if (player.playing) {
    player.stop();
    return;
  }
  $('play').classList.add('playing');
  const from = state.index >= state.frames.length - 1 ? 0 : state.index;
  player.start(from, () => {
    $('play').classList.remove('playing');
    setIndex(state.index);
  });
}

function wire() {
  for (const button of document.querySelectorAll('[data-view]')) {
    button.addEventListener('click', () => setView(button.dataset.view));
  }
  for (const button of document.querySelectorAll('[data-zoom]')) {
    button.addEventListener('click', () => setZoom(button.dataset.zoom));
  }
  for (const button of document.querySelectorAll('[data-scale]')) {
    button.addEventListener('click', () => setScale(Number(button.dataset.scale)));
  }
  $('save').addEventListener('click', save);
  $('copy-command').addEventListener('click', copyCommand);
  $('command-close').addEventListener('click', () => $('command-dialog').close());
  $('play').addEventListener('click', togglePlay);
  $('first').addEventListener('click', () => setIndex(0));
  $('last').addEventListener('click', () => setIndex(state.frames.length - 1));
  $('back').addEventListener('click', () => setIndex(state.index - 1));
  $('forward').addEventListener('click', () => setIndex(state.index + 1));
  $('loop').addEventListener('click', () => {
    player.loop = !player.loop;
    $('loop').setAttribute('aria-pressed', String(player.loop));
  });

  document.addEventListener('keydown', (event) => {
    const target = event.target;
    if (target.matches?.('input[type="text"], select, textarea') || event.ctrlKey || event.metaKey || event.altKey) return;
    if (target.matches?.('input[type="range"]') && target.id !== 'frame') return;
    const keys = {
      ArrowLeft: () => setIndex(state.index - 1),
      ArrowRight: () => setIndex(state.index + 1),
      Home: () => setIndex(0),
      End: () => setIndex(state.frames.length - 1),
      ' ': togglePlay,
      a: () => setView('after'),
      b: () => setView('before'),
      w: () => setView('wipe'),
      f: () => setZoom('fit'),
      1: () => setZoom('1'),
      2: () => setZoom('2'),
    };
    const action = keys[event.key];
    if (!action) return;
    event.preventDefault();
    if (player.playing && event.key !== ' ') player.stop();
    action();
  });
}

async function boot() {
  const description = await api.session();
  state.description = description;
  state.frames = description.frames;
  state.scale = description.downsample;
  const fps = description.timeScale / description.frameStep;
  const last = state.frames[state.frames.length - 1];
  $('clip-info').textContent =
    `${description.input} · ${description.width} × ${description.height} · ` +
    `${Number(fps.toFixed(3))} fps · frames ${state.frames[0]}–${last}`;
  $('fx-variant').textContent = `${description.matchName} (${description.variant})`;
  $('save-path').textContent = `Save writes ${description.savePath}`;

  viewer = new Viewer($('viewer'), $('view'), $('checker'), $('layer'));
  viewer.setFullSize(description.width, description.height);
  // A pan or zoom that shows a part of the frame the viewer does not have.
  viewer.onViewChange = () => {
    if (state.look && !viewer.covers('after', state.scale)) refresh();
  };
  controls = new Controls($('controls'), description.controls, { change, toggleKey });
  timeline = new Timeline($('frame'), $('timeline-keys'), state.frames, (index) => {
    if (player.playing) player.stop();
    setIndex(index);
  });
  player = new Player(state.frames.length, fps, async (index) => {
    state.index = index;
    timeline.index = index;
    showFrameNumber();
    await refresh();
    showTimes();
  });
  wire();
  pressOne('scale', state.scale);
  applyLook(description.look);
  showFrameNumber();
  await refresh();
}

// For tests and measurements: the last frame as it arrived, and the timings.
window.preview = {
  ready: boot().catch((error) => toast(error.message, true)),
  stats,
  lastFrame: () => lastAfter,
  settled: async () => {
    while (inFlight.size > 0) await Promise.allSettled([...inFlight]);
  },
  playbackRate: () => player.rate(),
};
