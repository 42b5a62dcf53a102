// The engine's side of the page, after Emscripten's loader in the script
// that runs as the page's Web Worker: it answers page.js's messages through
// web_api.cpp, so that a conversion never holds up the page. Each message
// is { kind, id, ... }; each answer { kind, id, ... } with the bytes the page
// shows (transferred, not copied).
// Emscripten 3.1.6's optimiser drops destructuring declarations: none here.
(function () {
  'use strict';
  // The two-thread build loads this script into its second thread too,
  // which answers the engine alone.
  if (typeof ENVIRONMENT_IS_PTHREAD !== 'undefined' && ENVIRONMENT_IS_PTHREAD) return;
  // The views of the engine's memory, renewed when it has grown (on two
  // threads the other one may have grown it): read them only through heap().
  function heap() {
    if (HEAPU8.buffer !== wasmMemory.buffer) updateGlobalBufferAndViews(wasmMemory.buffer);
    return { u8: HEAPU8, f32: HEAPF32 };
  }
  const bytesAt = (pointer, size) => heap().u8.slice(pointer, pointer + size);

  function copyIn(which, bytes) {
    const at = Module._web_file_buffer(which, bytes.length);
    heap().u8.set(bytes, at);   // after the call: the memory may have grown
  }

  function canvas(which) {
    const width = Module._web_canvas_width(which), height = Module._web_canvas_height(which);
    return { width: width, height: height, rgba: bytesAt(Module._web_canvas(which), 4 * width * height) };
  }

  function message() {
    return UTF8ToString(Module._web_message());
  }

  // What a conversion made: the file and what the page shows beside it.
  function result() {
    const palette = [];
    for (let entry = 0; entry < 16; ++entry)
      palette.push({ digits: Module._web_palette_entry(entry), colour: Module._web_palette_colour(entry) });
    const cells = [0, 1, 2, 3].map((field) => Module._web_cells(field));
    return {
      grf: bytesAt(Module._web_grf(), Module._web_grf_size()),
      source: canvas(0),
      preview: canvas(1),
      palette: palette,
      cells: cells,
      error: Module._web_error(0),
      exact: Module._web_exact() === 1,
    };
  }

  function opened(ok) {
    return { ok: ok, message: message(), width: Module._web_source_size(0), height: Module._web_source_size(1) };
  }

  function setAll(settings) {
    for (const name of Object.keys(settings))
      if (!Module.ccall('web_setting', 'number', ['string', 'string'], [name, String(settings[name])])) return false;
    return true;
  }

  const handlers = {
    // The ranges of the numeric settings the page shows (by their names).
    ready: (m) => {
      const ranges = {};
      for (const name of m.settings)
        ranges[name] = [0, 1, 2].map((which) => Module.ccall('web_setting_range', 'number', ['string', 'number'], [name, which]));
      return { limits: [0, 1, 2].map((which) => Module._web_file_size_limit(which)), ranges: ranges,
               threads: typeof SharedArrayBuffer !== 'undefined' && wasmMemory.buffer instanceof SharedArrayBuffer };
    },
    openPixels: (m) => {
      const at = Module._web_pixels_buffer(m.width, m.height);
      heap().u8.set(m.rgba, at);   // after the call: the memory may have grown
      return opened(Module._web_open_pixels(m.width, m.height) === 1);
    },
    openFile: (m) => {
      copyIn(0, m.bytes);
      return opened(Module._web_open(m.namedGrf ? 1 : 0) === 1);
    },
    // A picture the browser reads is decoded by the browser, here off the
    // page's thread: upright as its orientation tag says, in sRGB. GRF files
    // and screen grabs (BMP, whose palette matters) go to the engine as
    // files, as does anything the browser does not read, for the engine's
    // word on it.
    openPicture: async (m) => {
      const bmp = m.bytes.length >= 2 && m.bytes[0] === 0x42 && m.bytes[1] === 0x4D;
      const decoded = m.namedGrf || bmp ? null : await decodedByBrowser(m.bytes);
      if (!decoded) return handlers.openFile(m);
      return handlers.openPixels(decoded);
    },
    lockPalette: (m) => {
      if (!m.bytes) {
        Module._web_unlock_palette();
        return { ok: true };
      }
      copyIn(1, m.bytes);
      const ok = Module._web_lock_palette() === 1;
      if (!ok) Module._web_unlock_palette();
      return { ok: ok, message: message() };
    },
    // The quick look first, when asked for: the engine hands over the
    // picture undithered, made from the same placed picture before it is
    // dithered, and goes on to the file itself.
    convert: (m, answer) => {
      const o = m.options;
      if (!setAll(o.settings)) return { ok: false, message: message() };
      Module.firstLookShown = () => answer({ kind: 'quickLook', id: m.id, result: result() });
      const started = performance.now();
      const done = Module.ccall('web_convert', 'number', ['string', 'string', 'number', 'number', 'number'],
                                [o.dither, o.placement, o.colours, o.maxBytes, m.quickLook ? 1 : 0]);
      const milliseconds = performance.now() - started;
      return done === 1 ? { ok: true, result: result(), engineMilliseconds: milliseconds } : { ok: false, message: message() };
    },
    blurred: () => ({ value: Module._web_error(1) }),
    cellErrors: () => {
      const count = Module._web_cells(2) * Module._web_cells(3);
      const at = Module._web_cell_errors() >> 2;   // measured now: read the memory after it
      return { errors: heap().f32.slice(at, at + count) };
    },
    encode: (m) => {
      const size = Module._web_encode(m.which);
      return { bytes: size ? bytesAt(Module._web_download(), size) : null };
    },
    sourcePng: () => {
      const size = Module._web_source_png();
      return { bytes: size ? bytesAt(Module._web_download(), size) : null };
    },
  };

  // The picture's RGBA pixels (straight alpha, sRGB), or null when the
  // browser cannot decode it.
  async function decodedByBrowser(bytes) {
    let bitmap;
    try {
      bitmap = await createImageBitmap(new Blob([bytes]),
        { imageOrientation: 'from-image', premultiplyAlpha: 'none', colorSpaceConversion: 'default' });
    } catch (error) {
      return null;
    }
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d', { colorSpace: 'srgb', willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    const image = context.getImageData(0, 0, canvas.width, canvas.height, { colorSpace: 'srgb' });
    return { width: image.width, height: image.height, rgba: new Uint8Array(image.data.buffer) };
  }

  // The buffers of an answer, handed over instead of copied.
  function transferables(answer) {
    const list = [];
    const r = answer.result;
    if (r) list.push(r.grf.buffer, r.source.rgba.buffer, r.preview.rgba.buffer);
    if (answer.bytes) list.push(answer.bytes.buffer);
    if (answer.errors) list.push(answer.errors.buffer);
    return list;
  }

  function post(answer) {
    postMessage(answer, transferables(answer));
  }

  // The messages one after another, in the order they came, the engine
  // loaded first.
  let ready = null;
  const loaded = new Promise((resolve) => { ready = resolve; });
  let queue = loaded;
  async function handle(m) {
    let answer;
    try {
      answer = await handlers[m.kind](m, post);
    } catch (error) {
      answer = { ok: false, message: 'out of memory or broken: ' + error.message };
    }
    answer.kind = m.kind;
    answer.id = m.id;
    post(answer);
  }
  onmessage = (event) => {
    queue = queue.then(() => handle(event.data));
  };
  function start() {
    ready();
  }
  if (runtimeInitialized) start();
  else Module.onRuntimeInitialized = start;
})();
