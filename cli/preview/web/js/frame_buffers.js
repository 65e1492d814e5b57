// Byte arrays for frames, used again once the frame they held is off screen.
// A new array of a few megabytes costs this page about a millisecond a
// megabyte the first time it is written (fresh pages from the system, zeroed,
// for every frame): copying a 2 MB frame into a new array took 2.2 ms in
// headless Chromium, into one written before 0.1 ms, and unpacking packed rows
// into new arrays 3.3 ms against 0.7. So an answer is read into arrays that
// earlier frames used, and unpacked into one.
//
// An array is given back only by whoever last reads it: the viewer, once it
// shows another image of that kind; the packed rows, once unpacked.

// Arrays given back, newest last; a few cover a frame on screen, one on its
// way and its packed rows, for the rendered frame and the plate.
const free = [];
const KEPT = 6;

// A byte array of `size` bytes, its contents left from an earlier frame.
export function takeBytes(size) {
  for (let i = free.length - 1; i >= 0; i--) {
    if (free[i].byteLength === size) return new Uint8Array(free.splice(i, 1)[0]);
  }
  return new Uint8Array(size);
}

// `array` (from takeBytes, whole) is read no more: its memory may hold the
// next frame.
export function giveBytes(array) {
  if (!array || array.byteOffset !== 0 || array.byteLength !== array.buffer.byteLength) return;
  if (free.includes(array.buffer)) return;
  free.push(array.buffer);
  if (free.length > KEPT) free.shift();
}
