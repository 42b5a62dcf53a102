// The page's logic: reads the controls, hands the work to the engine in a
// Web Worker (img2grf.js: Emscripten's loader with worker.js after it) and
// shows what comes back. The page itself never waits on a conversion: a
// change made while one runs is kept, and once the running one is done only
// the latest change is converted (a superseded result is never shown).
// window.img2grfPage tells a test (or a curious user) how far it is.
(function () {
  'use strict';
  const $ = (id) => document.getElementById(id);
  let LOADING_LIMIT = 0;   // from the GRF format's own constants, once the engine is loaded
  const OUTLINE = 'rgb(255, 128, 0)';   // grfview's colour for cells that differ
  const WORST_SHARE = 0.01;             // the cells outlined: the worst 1 %
  const PALETTE_WANTED = 'Choose the GRF file or 16-colour BMP whose palette is kept.';
  const CAPTION = 'Left: the picture on the 640 x 400 view; right: what the TurboATM shows';

  const page = (window.img2grfPage = {
    ready: false, conversions: 0, failures: 0, quickLooks: 0,
    lastMilliseconds: null, engineMilliseconds: null, quickLookMilliseconds: null,
  });
  const state = {
    name: '', hasPicture: false, opened: false, refusal: '', changedAt: 0, urls: {},
    running: false, wanted: false, phase: '', result: null, showing: 0,
  };

  const thousands = (n) => n.toLocaleString('en-US');
  const baseName = (name) => (name.lastIndexOf('.') > 0 ? name.slice(0, name.lastIndexOf('.')) : name);
  const extension = (name) => (name.lastIndexOf('.') > 0 ? name.slice(name.lastIndexOf('.')).toLowerCase() : '');
  const paletteWanted = () => $('palette-mode').value === 'locked' && !$('palette-file').files[0];

  // The engine, in its worker: ask(kind, fields) answers with a promise.
  let worker = null;
  let nextId = 1;
  const answers = new Map();
  function ask(kind, fields, transfer) {
    const id = nextId++;
    return new Promise((resolve) => {
      answers.set(id, resolve);
      worker.postMessage(Object.assign({ kind: kind, id: id }, fields || {}), transfer || []);
    });
  }
  function heard(event) {
    const answer = event.data;
    if (answer.kind === 'quickLook') {
      showQuickLook(answer);
      return;
    }
    const resolve = answers.get(answer.id);
    answers.delete(answer.id);
    if (resolve) resolve(answer);
  }

  // The picture as the browser decoded it, as PNG bytes (null for a GRF
  // file or a screen grab): what img2grf is given to make the page's file.
  page.sourcePng = () => ask('sourcePng').then((answer) => (answer.bytes ? Array.from(answer.bytes) : null));

  // What the page is doing, with the time since the change, kept up to date
  // while it lasts.
  let ticker = 0;
  function working(phase) {
    state.phase = phase;
    const show = () => {
      if (!state.phase) return;
      const ms = Math.round(performance.now() - state.changedAt);
      $('status').textContent = `${state.name}: ${state.phase}... ${thousands(ms)} ms`;
    };
    show();
    if (!ticker) ticker = setInterval(show, 100);
  }
  function idle(text) {
    state.phase = '';
    clearInterval(ticker);
    ticker = 0;
    if (text !== undefined) $('status').textContent = text;
  }

  function options() {
    const settings = { focus: $('focus').value, crop: state.crop ? state.crop.join(',') : '' };
    for (const name of SETTINGS) settings[name] = $(name).dataset.last;
    return {
      dither: $('dither').value,
      placement: document.querySelector('input[name=placement]:checked').value,
      colours: Number($('colours').value),
      maxBytes: Number($('max-bytes').value),
      settings: settings,
    };
  }

  // A number field's value within its range: a value outside it is shown
  // corrected, with a word of why, and a field left empty or unreadable
  // goes back to what it was.
  function checkedNumber(field, integer) {
    const low = Number(field.min), high = Number(field.max);
    const note = $(field.id + '-note');
    const typed = field.value.trim() === '' ? NaN : Number(field.value);
    let value = integer ? Math.round(typed) : typed;
    let why = '';
    if (!Number.isFinite(value)) {
      value = Number(field.dataset.last);
      why = 'a number, please';
    } else if (value < low) {
      value = low;
      why = `at least ${low}`;
    } else if (value > high) {
      value = high;
      why = `at most ${high}`;
    }
    if (why || String(value) !== field.value) field.value = String(value);
    field.dataset.last = String(value);
    if (note) showNote(note, why);
    return value;
  }

  // A word of why a value was corrected, for a while.
  const NOTE_SHOWN = 6000;
  function showNote(note, why) {
    note.textContent = why ? `(${why})` : '';
    clearTimeout(note.timer);
    if (why) note.timer = setTimeout(() => { note.textContent = ''; }, NOTE_SHOWN);
  }

  // Typing converts once it pauses; leaving the field or Enter at once.
  const TYPING_PAUSE = 300;
  function whenTyped(field, apply) {
    let timer = 0;
    field.addEventListener('input', () => {
      clearTimeout(timer);
      timer = setTimeout(apply, TYPING_PAUSE);
    });
    field.addEventListener('change', () => {
      clearTimeout(timer);
      apply();
    });
  }

  function setUrl(link, bytes, type) {
    if (state.urls[link.id]) URL.revokeObjectURL(state.urls[link.id]);
    state.urls[link.id] = URL.createObjectURL(new Blob([bytes], { type }));
    link.href = state.urls[link.id];
  }

  // No file for these settings. A picture that opened stays on view (the
  // last result beside it, marked as such) so that a setting too tight for
  // it does not look like the picture is gone; a picture refused is cleared.
  function showFailure(message, keepPictures) {
    $('message').textContent = message;
    $('downloads').hidden = true;
    for (const id of ['download-grf', 'download-bmp', 'download-png']) $(id).removeAttribute('href');
    for (const id of ['size', 'error', 'blurred', 'cells']) $(id).textContent = '-';
    if (keepPictures) {
      $('preview-caption').textContent = 'The last file made, for the settings before: no file for these';
    } else {
      state.result = null;
      $('palette').replaceChildren();
      for (const id of ['source', 'preview']) {
        const canvas = $(id);
        canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
      }
      drawView();
    }
    page.failures++;
    idle('No file: ' + message);
  }

  function drawCanvas(picture, id) {
    const canvas = $(id);
    canvas.width = picture.width;
    canvas.height = picture.height;
    const pixels = new Uint8ClampedArray(picture.rgba.buffer, picture.rgba.byteOffset, picture.rgba.length);
    canvas.getContext('2d').putImageData(new ImageData(pixels, picture.width, picture.height), 0, 0);
  }

  // The cells whose error is among the worst, outlined on the preview.
  function drawOverlay(result, errors) {
    const column0 = result.cells[0], line0 = result.cells[1], columns = result.cells[2];
    const count = errors.length;
    const sorted = Array.from(errors).sort((a, b) => b - a);
    const threshold = Math.max(sorted[Math.min(count - 1, Math.floor(count * WORST_SHARE))] || 0, 1e-6);
    const context = $('preview').getContext('2d');
    context.strokeStyle = OUTLINE;
    context.lineWidth = 1;
    let outlined = 0;
    for (let cell = 0; cell < count; ++cell)
      if (errors[cell] > threshold) {
        const x = 8 * (column0 + (cell % columns)), y = 2 * (line0 + Math.floor(cell / columns));
        context.strokeRect(x - 0.5, y - 0.5, 9, 3);
        ++outlined;
      }
    $('preview-caption').textContent = CAPTION + '; outlined: the ' + thousands(outlined) + ' cells that differ most';
  }

  async function showPreview() {
    const result = state.result;
    if (!result) return;
    drawCanvas(result.preview, 'preview');
    if ($('overlay').checked) {
      if (!result.cellErrors) result.cellErrors = (await ask('cellErrors')).errors;
      if (state.result === result) drawOverlay(result, result.cellErrors);
    } else {
      $('preview-caption').textContent = CAPTION;
    }
    drawView();
  }

  function showPalette(result) {
    const list = $('palette');
    list.replaceChildren();
    result.palette.forEach((entry, index) => {
      const r = entry.digits >> 4, g = (entry.digits >> 2) & 3, b = entry.digits & 3;
      const item = document.createElement('li');
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.style.background = '#' + entry.colour.toString(16).padStart(6, '0');
      item.append(swatch, `${index}: ${r}${g}${b}`);
      item.setAttribute('aria-label', `entry ${index}: red ${r}, green ${g}, blue ${b}`);
      list.append(item);
    });
  }

  // The quick look: the picture undithered, while the file is made.
  function showQuickLook(answer) {
    if (answer.id !== state.showing || state.wanted) return;   // already superseded
    drawCanvas(answer.result.source, 'source');
    drawCanvas(answer.result.preview, 'preview');
    $('preview-caption').textContent = 'A first look, undithered: the file is on its way';
    drawView();
    page.quickLookMilliseconds = performance.now() - state.changedAt;
    page.quickLooks++;
  }

  async function showResult(result) {
    state.result = result;
    const size = result.grf.length;
    $('message').textContent = paletteWanted() ? PALETTE_WANTED : '';
    $('size').textContent = `${thousands(size)} of ${thousands(LOADING_LIMIT)} bytes`;
    $('size').className = size > LOADING_LIMIT ? 'over' : '';
    if (size > LOADING_LIMIT) $('size').textContent += ': too long for the TurboATM to load';
    $('error').textContent = result.error.toFixed(2) + (result.exact ? ' (exact)' : '');
    $('blurred').textContent = '...';
    $('cells').textContent = `${result.cells[2]} x ${result.cells[3]} cells at column ${result.cells[0]}, line ${result.cells[1]}`;
    drawCanvas(result.source, 'source');
    await showPreview();
    if (state.result !== result) return;
    showPalette(result);
    const base = baseName(state.name);
    setUrl($('download-grf'), result.grf, 'application/octet-stream');
    $('download-grf').download = base + '.grf';
    $('download-bmp').download = base + '.bmp';
    $('download-png').download = base + '.png';
    $('downloads').hidden = false;
  }

  // One conversion at a time; changes made meanwhile are converted once it
  // is done, as one.
  async function convert() {
    if (!page.ready || !state.hasPicture) return;
    if (!state.opened) {
      showFailure(state.name + ': ' + state.refusal, false);
      return;
    }
    state.running = true;
    state.wanted = false;
    const id = nextId;   // the id ask() gives this conversion
    state.showing = id;
    working('converting');
    const answer = await ask('convert', { options: options(), quickLook: true });
    state.running = false;
    if (state.wanted) {
      convert();
      return;
    }
    if (!answer.ok) {
      showFailure(state.name + ': ' + answer.message, true);
      return;
    }
    page.engineMilliseconds = answer.engineMilliseconds;
    await showResult(answer.result);
    // Timed to the frame that shows the picture; the blurred error and the
    // other downloads, which take a while to make, come after it.
    requestAnimationFrame(async () => {
      page.lastMilliseconds = performance.now() - state.changedAt;
      idle(`${state.name}: converted and shown in ${thousands(Math.round(page.lastMilliseconds))} ms`);
      const blurred = await ask('blurred');
      const png = await ask('encode', { which: 0 });
      const bmp = await ask('encode', { which: 1 });
      if (state.result !== answer.result) return;
      $('blurred').textContent = blurred.value.toFixed(2);
      if (png.bytes) setUrl($('download-png'), png.bytes, 'image/png');
      if (bmp.bytes) setUrl($('download-bmp'), bmp.bytes, 'image/bmp');
      page.conversions++;
    });
  }

  // A change to convert; changedAt, when the time shown starts (the file
  // chosen, for a picture just read and decoded).
  function schedule(changedAt = performance.now()) {
    state.changedAt = changedAt;
    if (state.running) {
      state.wanted = true;
      working('converting (the latest change next)');
      return;
    }
    convert();
  }

  async function openPicture(file) {
    if (!page.ready) {   // opened as soon as the engine is loaded
      state.waiting = file;
      return;
    }
    const changedAt = (state.changedAt = performance.now());
    state.name = file.name;
    working('reading');
    const bytes = new Uint8Array(await file.arrayBuffer());
    state.hasPicture = true;
    // A dropped file is not the one the file field shows: the field is
    // cleared and the name shown beside it.
    if ($('file').files[0] !== file) $('file').value = '';
    $('file-name').textContent = $('file').files[0] ? '' : file.name;
    working('decoding');
    const opened = await ask('openPicture', { bytes: bytes, namedGrf: extension(file.name) === '.grf' }, [bytes.buffer]);
    state.opened = opened.ok;
    state.refusal = opened.ok ? '' : opened.message;
    state.size = opened.ok ? [opened.width, opened.height] : null;
    $('picture-size').textContent = state.size ? `${state.size[0]} x ${state.size[1]}` : 'no picture';
    showCrop(null);
    schedule(changedAt);
  }

  async function lockPalette() {
    const locked = $('palette-mode').value === 'locked';
    $('palette-file').hidden = $('palette-file-label').hidden = !locked;
    const file = $('palette-file').files[0];
    if (!locked || !file) {
      await ask('lockPalette', { bytes: null });
      $('message').textContent = locked ? PALETTE_WANTED : '';
      if (!locked) schedule();
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    $('message').textContent = '';
    const answer = await ask('lockPalette', { bytes: bytes }, [bytes.buffer]);
    if (!answer.ok) {
      $('message').textContent = file.name + ': ' + answer.message;
      return;
    }
    schedule();
  }

  $('file').addEventListener('change', () => $('file').files[0] && openPicture($('file').files[0]));
  $('dither').addEventListener('change', () => schedule());
  for (const radio of document.querySelectorAll('input[name=placement]')) radio.addEventListener('change', () => schedule());
  $('focus').addEventListener('change', () => schedule());
  for (const id of ['colours', 'max-bytes'])
    whenTyped($(id), () => {
      checkedNumber($(id), true);
      schedule();
    });
  $('example').addEventListener('click', async () => {
    const response = await fetch('example.jpg');
    if (!response.ok) {
      $('message').textContent = 'The example photograph is missing beside this page (example.jpg).';
      return;
    }
    $('example-licence').hidden = false;
    openPicture(new File([await response.blob()], 'example.jpg', { type: 'image/jpeg' }));
  });
  $('palette-mode').addEventListener('change', lockPalette);
  $('palette-file').addEventListener('change', lockPalette);
  $('overlay').addEventListener('change', showPreview);

  // The part of the picture kept: four fields, all empty for the whole
  // picture. A part that reaches past the picture is shown corrected.
  const CROP_FIELDS = ['crop-x', 'crop-y', 'crop-width', 'crop-height'];
  function showCrop(crop, why) {
    state.crop = crop;
    CROP_FIELDS.forEach((id, k) => { $(id).value = crop ? String(crop[k]) : ''; });
    showNote($('crop-note'), why);
  }
  function cropFromFields() {
    const typed = CROP_FIELDS.map((id) => $(id).value.trim());
    if (typed.every((text) => text === '') || !state.size) {
      showCrop(null);
      return;
    }
    const w = state.size[0], h = state.size[1];
    const number = (text, otherwise) => (text === '' || !Number.isFinite(Number(text)) ? otherwise : Math.round(Number(text)));
    const x = Math.min(Math.max(number(typed[0], 0), 0), w - 1), y = Math.min(Math.max(number(typed[1], 0), 0), h - 1);
    const width = Math.min(Math.max(number(typed[2], w - x), 1), w - x), height = Math.min(Math.max(number(typed[3], h - y), 1), h - y);
    const crop = [x, y, width, height];
    const corrected = crop.some((value, k) => typed[k] !== '' && String(value) !== typed[k]);
    showCrop(crop, corrected ? `within the picture's ${w} x ${h}` : '');
  }
  for (const id of CROP_FIELDS)
    whenTyped($(id), () => {
      cropFromFields();
      schedule();
    });
  $('whole-picture').addEventListener('click', () => {
    showCrop(null);
    schedule();
  });
  // Dragging the view with the part's mover on slides the part over the
  // picture (a part as large as the picture is taken from all of it).
  function movePart(dx, dy) {
    if (!state.size || !state.result) return;
    const crop = state.crop || [0, 0, state.size[0], state.size[1]];
    const shownWidth = state.result.cells[2] * 8;   // the part's width on the screen
    const perScreenPixel = crop[2] / shownWidth;
    const x = Math.round(Math.min(Math.max(crop[0] - dx * perScreenPixel, 0), state.size[0] - crop[2]));
    const y = Math.round(Math.min(Math.max(crop[1] - dy * perScreenPixel, 0), state.size[1] - crop[3]));
    showCrop([x, y, crop[2], crop[3]]);
    scheduleAtRest();
  }

  // The view: the picture left of the divider, what the TurboATM shows right
  // of it, both at a whole number of device pixels a screen pixel (never
  // resampled), panned by dragging or the arrow keys. pan is the screen
  // pixel at the view's top left.
  const view = (page.view = { zoom: 1, panX: 0, panY: 0, divider: 0.5 });
  const SCREEN = { width: 640, height: 400 };
  const PAN_STEP = 16;
  function viewScale() {
    return Math.max(1, Math.round(view.zoom * (window.devicePixelRatio || 1)));
  }
  function drawView() {
    const box = $('view'), canvas = $('view-canvas');
    const ratio = window.devicePixelRatio || 1;
    const width = Math.round(box.clientWidth * ratio), height = Math.round(box.clientHeight * ratio);
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      canvas.style.width = width / ratio + 'px';
      canvas.style.height = height / ratio + 'px';
    }
    const scale = viewScale();
    view.panX = Math.round(Math.min(Math.max(view.panX, 0), Math.max(0, SCREEN.width - width / scale)));
    view.panY = Math.round(Math.min(Math.max(view.panY, 0), Math.max(0, SCREEN.height - height / scale)));
    const context = canvas.getContext('2d');
    context.imageSmoothingEnabled = false;
    context.fillStyle = '#000';
    context.fillRect(0, 0, width, height);
    const split = Math.round(width * view.divider);
    const side = (picture, from, to) => {
      context.save();
      context.beginPath();
      context.rect(from, 0, to - from, height);
      context.clip();
      context.drawImage(picture, -view.panX * scale, -view.panY * scale, SCREEN.width * scale, SCREEN.height * scale);
      context.restore();
    };
    side($('source'), 0, split);
    side($('preview'), split, width);
    context.fillStyle = 'rgba(255, 255, 255, 0.8)';
    context.fillRect(split - Math.round(ratio), 0, Math.max(1, Math.round(ratio)), height);
  }
  function zoomTo(zoom) {
    // The screen pixel in the middle of the view stays there.
    const box = $('view'), before = viewScale() / (window.devicePixelRatio || 1);
    const middleX = view.panX + box.clientWidth / 2 / before, middleY = view.panY + box.clientHeight / 2 / before;
    view.zoom = Math.min(Math.max(zoom, 1), 8);
    $('zoom').value = String(view.zoom);
    const after = viewScale() / (window.devicePixelRatio || 1);
    view.panX = middleX - box.clientWidth / 2 / after;
    view.panY = middleY - box.clientHeight / 2 / after;
    drawView();
  }
  $('zoom').addEventListener('change', () => zoomTo(Number($('zoom').value)));
  $('divider').addEventListener('input', () => {
    view.divider = Number($('divider').value) / 100;
    drawView();
  });
  $('view').addEventListener('keydown', (event) => {
    const step = event.shiftKey ? 4 * PAN_STEP : PAN_STEP;
    const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
    if (moves[event.key]) {
      view.panX += moves[event.key][0];
      view.panY += moves[event.key][1];
      drawView();
    } else if (event.key === '+' || event.key === '=') {
      zoomTo(view.zoom + 1);
    } else if (event.key === '-') {
      zoomTo(view.zoom - 1);
    } else {
      return;
    }
    event.preventDefault();
  });
  // Dragging near the divider moves it; elsewhere it pans.
  let drag = null;
  $('view').addEventListener('pointerdown', (event) => {
    const box = $('view').getBoundingClientRect();
    const nearDivider = Math.abs(event.clientX - box.left - box.width * view.divider) < 8;
    drag = { x: event.clientX, y: event.clientY, panX: view.panX, panY: view.panY, divider: nearDivider, part: !nearDivider && $('move-part').checked };
    $('view').setPointerCapture(event.pointerId);
  });
  $('view').addEventListener('pointermove', (event) => {
    if (!drag) return;
    const box = $('view').getBoundingClientRect();
    if (drag.divider) {
      view.divider = Math.min(Math.max((event.clientX - box.left) / box.width, 0), 1);
      $('divider').value = String(Math.round(view.divider * 100));
    } else if (drag.part) {
      const perPixel = viewScale() / (window.devicePixelRatio || 1);
      movePart((event.clientX - drag.x) / perPixel, (event.clientY - drag.y) / perPixel);
      drag.x = event.clientX;
      drag.y = event.clientY;
      return;
    } else {
      const perPixel = viewScale() / (window.devicePixelRatio || 1);
      view.panX = drag.panX - (event.clientX - drag.x) / perPixel;
      view.panY = drag.panY - (event.clientY - drag.y) / perPixel;
    }
    drawView();
  });
  $('view').addEventListener('pointerup', () => { drag = null; });
  // With the part's mover on, the wheel zooms the picture in the frame: the
  // part kept shrinks or grows about its middle, its shape kept.
  const PART_STEP = 1.1;
  $('view').addEventListener('wheel', (event) => {
    if (!$('move-part').checked || !state.size) return;
    event.preventDefault();
    zoomPart(event.deltaY < 0 ? 1 / PART_STEP : PART_STEP);
  }, { passive: false });
  function zoomPart(factor) {
    const w = state.size[0], h = state.size[1];
    const crop = state.crop || [0, 0, w, h];
    const scale = Math.min(factor, w / crop[2], h / crop[3]);
    const width = Math.max(8, Math.round(crop[2] * scale)), height = Math.max(5, Math.round(crop[3] * scale));
    const x = Math.round(Math.min(Math.max(crop[0] + (crop[2] - width) / 2, 0), w - width));
    const y = Math.round(Math.min(Math.max(crop[1] + (crop[3] - height) / 2, 0), h - height));
    showCrop([x, y, Math.min(width, w), Math.min(height, h)]);
    scheduleAtRest();
  }
  window.addEventListener('resize', drawView);

  // The numeric settings (adjustments, dither strength): a slider and a
  // field each, their ranges the engine's.
  const SETTINGS = Array.from(document.querySelectorAll('.setting')).map((element) => element.dataset.setting);
  // A slider moves through many values: the picture follows once it rests
  // a moment.
  const SLIDING_PAUSE = 120;
  let slidingTimer = 0;
  function scheduleAtRest() {
    clearTimeout(slidingTimer);
    slidingTimer = setTimeout(() => schedule(), SLIDING_PAUSE);
  }
  function settingsReady(ranges) {
    for (const name of SETTINGS) {
      const field = $(name), slider = $(name + '-slider');
      const range = ranges[name];
      for (const control of [field, slider]) {
        control.min = String(range[0]);
        control.max = String(range[1]);
        control.step = '0.01';
        control.value = String(range[2]);
      }
      field.dataset.last = field.dataset.unchanged = String(range[2]);
      slider.addEventListener('input', () => {
        field.value = field.dataset.last = slider.value;
        $(name + '-note').textContent = '';
        scheduleAtRest();
      });
      whenTyped(field, () => {
        slider.value = String(checkedNumber(field, false));
        schedule();
      });
    }
    $('reset-adjustments').addEventListener('click', () => {
      for (const name of SETTINGS) {
        $(name).value = $(name + '-slider').value = $(name).dataset.last = $(name).dataset.unchanged;
        $(name + '-note').textContent = '';
      }
      schedule();
    });
  }

  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const file = event.dataTransfer.files[0];
    if (file) openPicture(file);
  });

  // Opened from a file, the browser does not let the page start its
  // engine: say so, instead of waiting for ever.
  if (location.protocol === 'file:') {
    $('status').textContent = '';
    $('message').textContent = 'This page needs a web server: browsers do not run its converter from a file opened on disk. '
      + 'In the project, run "make serve-web" and open http://127.0.0.1:8000/ (or serve the folder of this page with any web server).';
    return;
  }
  // Served cross-origin isolated, the engine takes two threads (the same
  // bytes, sooner); elsewhere, or when that build is missing, one.
  function startEngine(script, fallback) {
    worker = new Worker(script);
    worker.onmessage = heard;
    worker.onerror = () => {
      if (page.ready) return;
      worker.terminate();
      if (fallback) {
        startEngine(fallback, null);
        ask('ready', { settings: SETTINGS }).then(ready);
      } else {
        $('message').textContent = 'The converter could not be loaded (img2grf.js and img2grf.wasm must sit beside this page).';
      }
    };
  }
  const isolated = typeof crossOriginIsolated !== 'undefined' && crossOriginIsolated;
  startEngine(isolated ? 'img2grf-threads.js' : 'img2grf.js', isolated ? 'img2grf.js' : null);
  ask('ready', { settings: SETTINGS }).then(ready);
  function ready(answer) {
    if (page.ready) return;
    page.threads = answer.threads;
    LOADING_LIMIT = answer.limits[0];
    const bytes = $('max-bytes');
    bytes.max = String(answer.limits[1]);
    bytes.min = String(answer.limits[2]);
    bytes.value = bytes.dataset.last = String(LOADING_LIMIT);
    $('colours').dataset.last = $('colours').value;
    settingsReady(answer.ranges);
    drawView();
    $('loading-note').textContent = `A file over ${thousands(LOADING_LIMIT)} bytes does not load on the TurboATM.`;
    page.ready = true;
    $('status').textContent = 'Ready: open a picture.';
    if (state.waiting) openPicture(state.waiting);
  }
})();
