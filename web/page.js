// The page's logic, after Emscripten's loader in the same script: reads the
// controls, runs the engine through web_api.cpp and shows what comes back.
// window.img2grfPage tells a test (or a curious user) how far it is.
// Emscripten 3.1.6's optimiser drops destructuring declarations: none here.
(function () {
  'use strict';
  const $ = (id) => document.getElementById(id);
  let LOADING_LIMIT = 0;   // from the GRF format's own constants, once the converter is loaded
  const OUTLINE = 'rgb(255, 128, 0)';   // grfview's colour for cells that differ
  const WORST_SHARE = 0.01;             // the cells outlined: the worst 1 %

  const page = (window.img2grfPage = { ready: false, conversions: 0, failures: 0, lastMilliseconds: null, engineMilliseconds: null });
  // The picture as the browser decoded it, as PNG bytes (null for a GRF file
  // or a screen grab): what img2grf is given to make the page's file.
  page.sourcePng = () => {
    const size = Module._web_source_png();
    return size ? Array.from(bytesAt(Module._web_download(), size)) : null;
  };
  const state = { name: '', hasPicture: false, opened: false, refusal: '', scheduled: false, changedAt: 0, urls: {} };

  const thousands = (n) => n.toLocaleString('en-US');
  const baseName = (name) => (name.lastIndexOf('.') > 0 ? name.slice(0, name.lastIndexOf('.')) : name);
  const extension = (name) => (name.lastIndexOf('.') > 0 ? name.slice(name.lastIndexOf('.')).toLowerCase() : '');
  const PALETTE_WANTED = 'Choose the GRF file or 16-colour BMP whose palette is kept.';
  const paletteWanted = () => $('palette-mode').value === 'locked' && !$('palette-file').files[0];

  function copyIn(which, bytes) {
    const at = Module._web_file_buffer(which, bytes.length);
    HEAPU8.set(bytes, at);   // read after the call: the memory may have grown
  }

  function bytesAt(pointer, size) {
    return HEAPU8.slice(pointer, pointer + size);
  }

  function options() {
    return {
      dither: $('dither').value,
      placement: document.querySelector('input[name=placement]:checked').value,
      colours: Number($('colours').value),
      maxBytes: Number($('max-bytes').value),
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
    if (note) note.textContent = why ? `(${why})` : '';
    return value;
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
      $('palette').replaceChildren();
      for (const id of ['source', 'preview']) {
        const canvas = $(id);
        canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
      }
    }
    page.failures++;
    $('status').textContent = 'No file: ' + message;
  }

  function drawCanvas(which, id) {
    const width = Module._web_canvas_width(which), height = Module._web_canvas_height(which);
    const pixels = new Uint8ClampedArray(bytesAt(Module._web_canvas(which), 4 * width * height).buffer);
    const canvas = $(id);
    canvas.width = width;
    canvas.height = height;
    canvas.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
  }

  // The cells whose error is among the worst, outlined on the preview.
  function drawOverlay() {
    const column0 = Module._web_cells(0), line0 = Module._web_cells(1);
    const columns = Module._web_cells(2), lines = Module._web_cells(3);
    const count = columns * lines;
    const at = Module._web_cell_errors() >> 2;   // measured now: read the memory after it
    const errors = HEAPF32.slice(at, at + count);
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
    $('preview-caption').textContent = 'What the TurboATM shows; outlined: the ' + thousands(outlined) + ' cells that differ most';
  }

  function showPalette() {
    const list = $('palette');
    list.replaceChildren();
    for (let entry = 0; entry < 16; ++entry) {
      const digits = Module._web_palette_entry(entry);
      const r = digits >> 4, g = (digits >> 2) & 3, b = digits & 3;
      const item = document.createElement('li');
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.style.background = '#' + Module._web_palette_colour(entry).toString(16).padStart(6, '0');
      item.append(swatch, `${entry}: ${r}${g}${b}`);
      item.setAttribute('aria-label', `entry ${entry}: red ${r}, green ${g}, blue ${b}`);
      list.append(item);
    }
  }

  function showResult() {
    const size = Module._web_grf_size();
    const columns = Module._web_cells(2), lines = Module._web_cells(3);
    $('message').textContent = paletteWanted() ? PALETTE_WANTED : '';
    $('size').textContent = `${thousands(size)} of ${thousands(LOADING_LIMIT)} bytes`;
    $('size').className = size > LOADING_LIMIT ? 'over' : '';
    if (size > LOADING_LIMIT) $('size').textContent += ': too long for the TurboATM to load';
    $('error').textContent = Module._web_error(0).toFixed(2) + (Module._web_exact() ? ' (exact)' : '');
    $('blurred').textContent = '...';
    $('cells').textContent = `${columns} x ${lines} cells at column ${Module._web_cells(0)}, line ${Module._web_cells(1)}`;
    drawCanvas(0, 'source');
    drawCanvas(1, 'preview');
    if ($('overlay').checked) drawOverlay();
    else $('preview-caption').textContent = 'What the TurboATM shows';
    showPalette();
    const base = baseName(state.name);
    setUrl($('download-grf'), bytesAt(Module._web_grf(), size), 'application/octet-stream');
    $('download-grf').download = base + '.grf';
    $('download-bmp').download = base + '.bmp';
    $('download-png').download = base + '.png';
    $('downloads').hidden = false;
  }

  function convert() {
    state.scheduled = false;
    if (!page.ready || !state.hasPicture) return;
    if (!state.opened) {
      showFailure(state.name + ': ' + state.refusal, false);
      return;
    }
    const o = options();
    const started = performance.now();
    const converted = Module.ccall('web_convert', 'number', ['string', 'string', 'number', 'number'],
                                   [o.dither, o.placement, o.colours, o.maxBytes]);
    page.engineMilliseconds = performance.now() - started;
    if (!converted) {
      showFailure(state.name + ': ' + UTF8ToString(Module._web_message()), true);
      return;
    }
    showResult();
    // Timed to the frame that shows the preview; the blurred error, which
    // takes a while to measure, comes after it.
    requestAnimationFrame(() => {
      page.lastMilliseconds = performance.now() - state.changedAt;
      $('status').textContent = `${state.name}: converted and shown in ${Math.round(page.lastMilliseconds)} ms`;
      setTimeout(() => {
        $('blurred').textContent = Module._web_error(1).toFixed(2);
        page.conversions++;
      }, 0);
    });
  }

  // Changes that come together make one conversion, started once the page
  // has shown the change.
  function schedule() {
    state.changedAt = performance.now();
    if (state.scheduled) return;
    state.scheduled = true;
    $('status').textContent = 'Converting...';
    setTimeout(convert, 0);
  }

  async function openPicture(file) {
    if (!page.ready) {   // opened as soon as the converter is loaded
      state.waiting = file;
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    state.name = file.name;
    // A dropped file is not the one the file field shows: the field is
    // cleared and the name shown beside it.
    if ($('file').files[0] !== file) $('file').value = '';
    $('file-name').textContent = $('file').files[0] ? '' : file.name;
    state.hasPicture = true;
    // A picture the browser reads is decoded by the browser: upright as its
    // orientation tag says, in sRGB. GRF files and screen grabs (BMP, whose
    // palette matters) go to the engine as files, as does anything the
    // browser does not read, for the engine's word on it.
    const grf = extension(file.name) === '.grf';
    const bmp = bytes.length >= 2 && bytes[0] === 0x42 && bytes[1] === 0x4D;
    const decoded = grf || bmp ? null : await decodedByBrowser(bytes);
    if (decoded) {
      HEAPU8.set(decoded.data, Module._web_pixels_buffer(decoded.width, decoded.height));
      state.opened = Module._web_open_pixels(decoded.width, decoded.height) === 1;
    } else {
      copyIn(0, bytes);
      state.opened = Module._web_open(grf ? 1 : 0) === 1;
    }
    state.refusal = state.opened ? '' : UTF8ToString(Module._web_message());
    schedule();
  }

  // The picture's RGBA pixels as the browser decodes them (straight alpha,
  // sRGB), or null when it cannot.
  async function decodedByBrowser(bytes) {
    let bitmap;
    try {
      bitmap = await createImageBitmap(new Blob([bytes]),
        { imageOrientation: 'from-image', premultiplyAlpha: 'none', colorSpaceConversion: 'default' });
    } catch (error) {
      return null;
    }
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext('2d', { colorSpace: 'srgb', willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    return context.getImageData(0, 0, canvas.width, canvas.height, { colorSpace: 'srgb' });
  }

  async function lockPalette() {
    const locked = $('palette-mode').value === 'locked';
    $('palette-file').hidden = $('palette-file-label').hidden = !locked;
    const file = $('palette-file').files[0];
    if (!locked || !file) {
      Module._web_unlock_palette();
      $('message').textContent = locked ? PALETTE_WANTED : '';
      if (!locked) schedule();
      return;
    }
    copyIn(1, new Uint8Array(await file.arrayBuffer()));
    $('message').textContent = '';
    if (!Module._web_lock_palette()) {
      Module._web_unlock_palette();
      $('message').textContent = file.name + ': ' + UTF8ToString(Module._web_message());
      return;
    }
    schedule();
  }

  // The BMP and the PNG are made when asked for: the click that asks sets
  // the link before the browser follows it.
  function encodeOnClick(id, kind, type) {
    $(id).addEventListener('click', (event) => {
      const size = Module._web_encode(kind);
      if (!size) {
        event.preventDefault();
        return;
      }
      setUrl($(id), bytesAt(Module._web_download(), size), type);
    });
  }

  $('file').addEventListener('change', () => $('file').files[0] && openPicture($('file').files[0]));
  $('dither').addEventListener('change', schedule);
  for (const id of ['colours', 'max-bytes'])
    whenTyped($(id), () => {
      checkedNumber($(id), true);
      schedule();
    });
  $('focus').addEventListener('change', () => {
    setting('focus', $('focus').value);
    schedule();
  });

  // The numeric settings (adjustments, dither strength): a slider and a
  // field each, their ranges the engine's.
  const SETTINGS = Array.from(document.querySelectorAll('.setting')).map((element) => element.dataset.setting);
  function setting(name, value) {
    if (!Module.ccall('web_setting', 'number', ['string', 'string'], [name, String(value)]))
      $('message').textContent = UTF8ToString(Module._web_message());
  }
  function settingsReady() {
    for (const name of SETTINGS) {
      const field = $(name), slider = $(name + '-slider');
      const low = Module.ccall('web_setting_range', 'number', ['string', 'number'], [name, 0]);
      const high = Module.ccall('web_setting_range', 'number', ['string', 'number'], [name, 1]);
      const unchanged = Module.ccall('web_setting_range', 'number', ['string', 'number'], [name, 2]);
      for (const control of [field, slider]) {
        control.min = String(low);
        control.max = String(high);
        control.step = '0.01';
        control.value = String(unchanged);
      }
      field.dataset.last = String(unchanged);
      field.dataset.unchanged = String(unchanged);
      slider.addEventListener('input', () => {
        field.value = slider.value;
        field.dataset.last = slider.value;
        $(name + '-note').textContent = '';
        setting(name, slider.value);
        scheduleSoon();
      });
      whenTyped(field, () => {
        const value = checkedNumber(field, false);
        slider.value = String(value);
        setting(name, value);
        schedule();
      });
    }
    $('reset-adjustments').addEventListener('click', () => {
      for (const name of SETTINGS) {
        $(name).value = $(name + '-slider').value = $(name).dataset.last = $(name).dataset.unchanged;
        $(name + '-note').textContent = '';
        setting(name, $(name).dataset.unchanged);
      }
      schedule();
    });
  }

  // A slider moves through many values: the picture follows once it rests
  // a moment.
  const SLIDING_PAUSE = 120;
  let slidingTimer = 0;
  function scheduleSoon() {
    clearTimeout(slidingTimer);
    slidingTimer = setTimeout(schedule, SLIDING_PAUSE);
  }
  for (const radio of document.querySelectorAll('input[name=placement]')) radio.addEventListener('change', schedule);
  $('palette-mode').addEventListener('change', lockPalette);
  $('palette-file').addEventListener('change', lockPalette);
  $('zoom').addEventListener('change', () => document.body.classList.toggle('zoom2', $('zoom').value === '2'));
  $('overlay').addEventListener('change', () => {
    if (!$('downloads').hidden) {
      drawCanvas(1, 'preview');
      if ($('overlay').checked) drawOverlay();
      else $('preview-caption').textContent = 'What the TurboATM shows';
    }
  });
  encodeOnClick('download-bmp', 1, 'image/bmp');
  encodeOnClick('download-png', 0, 'image/png');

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

  function start() {
    LOADING_LIMIT = Module._web_file_size_limit(0);
    const bytes = $('max-bytes');
    bytes.max = String(Module._web_file_size_limit(1));
    bytes.min = String(Module._web_file_size_limit(2));
    bytes.value = bytes.dataset.last = String(LOADING_LIMIT);
    $('colours').dataset.last = $('colours').value;
    settingsReady();
    $('loading-note').textContent = `A file over ${thousands(LOADING_LIMIT)} bytes does not load on the TurboATM.`;
    page.ready = true;
    $('status').textContent = 'Ready: open a picture.';
    if (state.waiting) openPicture(state.waiting);
  }
  // Opened from a file, the browser does not let the page load its
  // converter: say so, instead of waiting for ever.
  if (location.protocol === 'file:') {
    $('status').textContent = '';
    $('message').textContent = 'This page needs a web server: browsers do not run its converter from a file opened on disk. '
      + 'In the project, run "make serve-web" and open http://127.0.0.1:8000/ (or serve the folder of this page with any web server).';
    return;
  }
  if (runtimeInitialized) start();
  else Module.onRuntimeInitialized = start;
})();
