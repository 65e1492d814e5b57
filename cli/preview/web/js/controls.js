// The effect's controls, built from what the module declared: a popup for each
// popup parameter, a slider with a number field for each slider (slider range
// from the declaration, typed values up to the valid range, decimals from its
// precision), and a key button that animates the value. Whether a control is
// enabled comes from the server, which reports the UI state the module set.

function decimals(control) {
  return Math.max(0, Math.min(6, control.precision ?? 2));
}

function format(control, value) {
  return Number(value).toFixed(decimals(control));
}

export class Controls {
  // handlers: { change(id, value), toggleKey(id) }
  constructor(form, controls, handlers) {
    this.form = form;
    this.handlers = handlers;
    this.rows = new Map();
    form.addEventListener('submit', (event) => event.preventDefault());
    for (const control of controls) {
      const row = control.kind === 'popup' ? this.popupRow(control) : this.sliderRow(control);
      row.dataset.id = control.id;
      form.append(row);
    }
  }

  popupRow(control) {
    const row = document.createElement('div');
    row.className = 'control popup';
    const label = document.createElement('label');
    label.textContent = control.name;
    label.htmlFor = `param-${control.id}`;
    const select = document.createElement('select');
    select.id = `param-${control.id}`;
    control.choices.forEach((choice, index) => select.add(new Option(choice, String(index + 1))));
    select.addEventListener('change', () => this.handlers.change(control.id, Number(select.value)));
    row.append(document.createElement('span'), label, document.createElement('span'), select);
    this.rows.set(control.id, { control, row, select, inputs: [select] });
    return row;
  }

  sliderRow(control) {
    const row = document.createElement('div');
    row.className = 'control slider';
    const key = document.createElement('button');
    key.type = 'button';
    key.className = 'key-toggle';
    key.title = 'Set or remove a keyframe at this frame';
    key.addEventListener('click', () => this.handlers.toggleKey(control.id));

    const label = document.createElement('label');
    label.textContent = control.name;
    label.htmlFor = `param-${control.id}`;
    label.title = 'Double-click to reset to the default';
    label.addEventListener('dblclick', () => this.handlers.change(control.id, control.default));

    const value = document.createElement('div');
    value.className = 'value';
    const field = document.createElement('input');
    field.type = 'text';
    field.inputMode = 'decimal';
    field.id = `param-${control.id}`;
    field.title = `${format(control, control.validMin)} to ${format(control, control.validMax)}`;
    const unit = document.createElement('span');
    unit.className = 'unit';
    unit.textContent = control.unit === 'percent' ? '%' : '';
    value.append(field, unit);

    const track = document.createElement('input');
    track.type = 'range';
    track.className = 'track';
    track.min = control.sliderMin;
    track.max = control.sliderMax;
    track.step = 10 ** -decimals(control);
    track.setAttribute('aria-label', control.name);

    track.addEventListener('input', () => {
      field.value = format(control, track.value);
      this.handlers.change(control.id, Number(track.value));
    });
    const commit = () => {
      const typed = Number(field.value.replace(',', '.'));
      if (field.value.trim() === '' || !Number.isFinite(typed)) {
        field.classList.add('invalid');
        return;
      }
      field.classList.remove('invalid');
      this.handlers.change(control.id, typed);
    };
    field.addEventListener('change', commit);
    field.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') field.blur();
      event.stopPropagation();  // arrows edit the text, not the frame
    });

    row.append(key, label, value, track);
    this.rows.set(control.id, { control, row, field, track, key, inputs: [field, track] });
    return row;
  }

  // look: the server's look at the current frame.
  update(look, frame) {
    for (const param of look.params) {
      const entry = this.rows.get(param.id);
      if (!entry) continue;
      const value = param.current ?? param.value;
      if (entry.select) {
        entry.select.value = String(value);
      } else {
        if (document.activeElement !== entry.field) entry.field.value = format(entry.control, value);
        entry.field.classList.remove('invalid');
        if (document.activeElement !== entry.track) entry.track.value = value;
        entry.key.classList.toggle('animated', Boolean(param.keys));
        entry.key.classList.toggle('on-key', Boolean(param.keys?.some((k) => k.frame === frame)));
      }
      entry.row.classList.toggle('disabled', !param.enabled);
      for (const input of entry.inputs) input.disabled = !param.enabled;
      entry.row.setAttribute('aria-disabled', String(!param.enabled));
    }
  }

  markInvalid(id) {
    this.rows.get(id)?.field?.classList.add('invalid');
  }
}
