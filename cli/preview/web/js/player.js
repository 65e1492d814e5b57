// Playback at the sequence's frame rate. The frame to show is worked out from
// the clock each time the previous one is on screen, so a frame that renders
// late makes the player skip ahead instead of falling behind.

export class Player {
  // show(index) renders and displays a frame and resolves when it is drawn.
  constructor(count, fps, show) {
    this.count = count;
    this.fps = fps;
    this.show = show;
    this.loop = true;
    this.playing = false;
    this.shown = 0;
    this.started = 0;
  }

  start(fromIndex, onStop) {
    if (this.playing) return;
    this.playing = true;
    this.onStop = onStop;
    this.startIndex = fromIndex;
    this.startTime = performance.now();
    this.shown = 0;
    this.step();
  }

  stop() {
    if (!this.playing) return;
    this.playing = false;
    this.onStop?.();
  }

  // Frames on screen per second since playback started.
  rate() {
    const seconds = (performance.now() - this.startTime) / 1000;
    return seconds > 0 ? this.shown / seconds : 0;
  }

  async step() {
    while (this.playing) {
      const elapsed = (performance.now() - this.startTime) / 1000;
      let index = this.startIndex + Math.floor(elapsed * this.fps);
      if (index >= this.count) {
        if (!this.loop) {
          await this.show(this.count - 1);
          this.stop();
          return;
        }
        index %= this.count;
      }
      const before = performance.now();
      await this.show(index);
      this.shown += 1;
      // Never faster than the frame rate: wait out the rest of this frame.
      const rest = 1000 / this.fps - (performance.now() - before);
      if (rest > 0) await new Promise((resolve) => setTimeout(resolve, rest));
    }
  }
}
