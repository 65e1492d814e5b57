// The frame slider with the keyframes of every animated control marked above
// it. The slider moves over the preview's frames in order; a sequence with
// missing files simply has fewer stops.

export class Timeline {
  constructor(slider, keysLayer, frames, onFrame) {
    this.slider = slider;
    this.keysLayer = keysLayer;
    this.frames = frames;
    slider.min = 0;
    slider.max = frames.length - 1;
    slider.value = 0;
    slider.addEventListener('input', () => onFrame(Number(slider.value)));
  }

  set index(index) {
    this.slider.value = index;
  }

  // Marks a key at each frame any control has one at.
  showKeys(look) {
    const at = new Map();
    for (const param of look.params) {
      for (const key of param.keys ?? []) at.set(key.frame, [...(at.get(key.frame) ?? []), param.id]);
    }
    this.keysLayer.replaceChildren();
    const first = this.frames[0];
    const span = Math.max(1, this.frames[this.frames.length - 1] - first);
    for (const frame of at.keys()) {
      const mark = document.createElement('span');
      mark.style.left = `${((frame - first) / span) * 100}%`;
      mark.title = `Key at frame ${frame}`;
      this.keysLayer.append(mark);
    }
  }
}
