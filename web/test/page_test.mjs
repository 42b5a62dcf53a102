// The web page in a real browser: Debian's Chromium, headless, driven by
// puppeteer-core. It serves the built site on 127.0.0.1 (as a plain static
// host, then cross-origin isolated, where the engine takes two threads),
// gives the page fixture pictures, changes each control (the pointer and
// the keyboard), and checks the GRF file the page offers against img2grf's
// for the same picture and options, with the size and error shown; the BMP
// and PNG downloads against img2grf's --bmp and --preview; that a superseded
// conversion never shows and the page stays free while a large picture
// converts; the zoomed view's pixels; the layout at four widths; that a
// broken file, and the page opened from disk, show a clear message. It
// prints the times from a control change to the pictures shown, and saves
// screenshots. PAGE_CONSOLE=1 also prints the page's console and the
// requests it missed.
//
//   node page_test.mjs SITE_DIR IMG2GRF EXAMPLES_DIR SCREENSHOT_DIR
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [site, img2grf, examples, screenshots] = process.argv.slice(2).map((p) => path.resolve(p));
if (!screenshots) {
  console.error('usage: node page_test.mjs SITE_DIR IMG2GRF EXAMPLES_DIR SCREENSHOT_DIR');
  process.exit(2);
}
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Fixtures: a photograph, a picture with flat areas, the sample screen grab,
// a GRF file made of it, a file that is no picture.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'img2grf-web-'));
const photo = path.join(work, 'photo.jpg');
fs.copyFileSync(path.join(examples, 'quality', 'aqua-source.jpg'), photo);
// A picture with flat areas (text, pixel art): the crops of the README's quality section.
const drawing = path.join(work, 'kinds.png');
fs.copyFileSync(path.join(examples, 'quality', 'kinds.png'), drawing);
const grab = path.join(work, 'mcscreen.bmp');
fs.copyFileSync(path.join(examples, 'mcscreen.bmp'), grab);
const grfFile = path.join(work, 'mcscreen.grf');
execFileSync(img2grf, ['-q', grab, '-o', grfFile]);
const broken = path.join(work, 'broken.png');
fs.writeFileSync(broken, 'not a picture at all\n');

// img2grf's file and console line for a picture and options.
function commandLine(input, o, more = []) {
  const args = ['--dither', o.dither, '--' + o.placement,
                '--colours', String(o.colours), '--max-bytes', String(o.maxBytes), '--focus', o.focus];
  for (const [name, value] of Object.entries(o.settings)) args.push('--' + name, value);
  if (o.palette) args.push('--palette', o.palette);
  args.push(...more);
  const out = path.join(work, 'expected.grf');
  const line = execFileSync(img2grf, [...args, input, '-o', out]).toString();
  return { bytes: fs.readFileSync(out), error: line.match(/error (\S+)/)[1] };
}

// The site as a plain static host serves it, and cross-origin isolated (the
// headers that let the page run its engine on two threads).
const ISOLATION = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' };
function serve(headers) {
  return http.createServer((request, response) => {
    const file = path.join(site, path.normalize(decodeURIComponent(request.url.split('?')[0])).replace(/^\/+/, '') || 'index.html');
    if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      if (process.env.PAGE_CONSOLE) console.log('404:', request.url);
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', ...headers });
    fs.createReadStream(file).pipe(response);
  });
}
const server = serve({}), isolatedServer = serve(ISOLATION);
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
await new Promise((resolve) => isolatedServer.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/index.html`;
const isolatedUrl = `http://127.0.0.1:${isolatedServer.address().port}/index.html`;

const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--disable-gpu'] });
let failed = 0;
try {
  let page = await browser.newPage();
  page.on('pageerror', (error) => { console.error('page error:', error.message); failed++; });
  await page.setViewport({ width: 1400, height: 1000 });
  if (process.env.PAGE_CONSOLE) page.on('console', (m) => console.log('page:', m.text()));
  await page.goto(url);
  await page.waitForFunction(() => window.img2grfPage && window.img2grfPage.ready, { timeout: 30000 });

  const counters = () => page.evaluate(() => ({ ...window.img2grfPage }));
  async function settled(action, what = 'conversions') {
    const before = (await counters())[what];
    await action();
    await page.waitForFunction((key, n) => window.img2grfPage[key] > n, { timeout: 60000 }, what, before);
  }
  const upload = (selector, file) => page.$(selector).then((input) => input.uploadFile(file));
  // All the controls at once, so that they make one conversion; true when
  // one changed.
  const changeControls = (o) => page.evaluate((o) => {
    let changed = false;
    const fire = (el) => { el.dispatchEvent(new Event('change', { bubbles: true })); changed = true; };
    const set = (id, value) => { const el = document.getElementById(id); if (el.value !== String(value)) { el.value = String(value); fire(el); } };
    set('dither', o.dither);
    set('colours', o.colours);
    set('max-bytes', o.maxBytes);
    set('focus', o.focus);
    for (const [name, value] of Object.entries(o.settings)) set(name, value);
    const radio = document.querySelector(`input[name=placement][value="${o.placement}"]`);
    if (!radio.checked) { radio.checked = true; fire(radio); }
    return changed;
  }, o);
  async function setControls(o) {
    const before = (await counters()).conversions;
    if (await changeControls(o))
      await page.waitForFunction((n) => window.img2grfPage.conversions > n, { timeout: 60000 }, before);
  }
  const offered = (id) => page.evaluate(async (id) => {
    const link = document.getElementById(id);
    const stop = (event) => event.preventDefault();
    document.addEventListener('click', stop);   // the bytes, without a download
    link.click();
    document.removeEventListener('click', stop);
    const response = await fetch(link.href);
    return Array.from(new Uint8Array(await response.arrayBuffer()));
  }, id).then((bytes) => Buffer.from(bytes));
  const text = (id) => page.$eval('#' + id, (el) => el.textContent);

  // Every control is labelled.
  const unlabelled = await page.$$eval('input, select', (els) => els.filter((el) => !el.hidden && el.labels.length === 0).map((el) => el.id || el.name));
  assert.deepEqual(unlabelled, [], 'controls without a label');

  const UNCHANGED = { brightness: '0', contrast: '0', saturation: '0', gamma: '1', 'dither-strength': '1' };
  const DEFAULTS = { dither: 'auto', placement: 'fit', colours: 16, maxBytes: 36864, focus: 'centre', settings: UNCHANGED };
  const cases = [
    { name: 'a photograph, default', input: photo, o: {} },
    { name: 'no dithering', input: photo, o: { dither: 'none' } },
    { name: 'diffusion', input: photo, o: { dither: 'diffusion' } },
    { name: 'a drawing, default', input: drawing, o: {} },
    { name: 'ordered, fill', input: photo, o: { dither: 'ordered', placement: 'fill' } },
    { name: 'stretch, 6 colours', input: photo, o: { placement: 'stretch', colours: 6 } },
    { name: 'within 24,000 bytes', input: photo, o: { maxBytes: 24000 } },
    { name: 'palette locked to a GRF file', input: photo, o: { palette: grfFile } },
    { name: 'brightness, contrast, saturation and gamma', input: photo,
      o: { settings: { ...UNCHANGED, brightness: '0.15', contrast: '0.3', saturation: '-0.4', gamma: '1.3' } } },
    { name: 'dither strength 0.6', input: photo, o: { settings: { ...UNCHANGED, 'dither-strength': '0.6' } } },
    { name: 'ordered at dither strength 0.5', input: photo, o: { dither: 'ordered', settings: { ...UNCHANGED, 'dither-strength': '0.5' } } },
    { name: 'fill, keeping the top', input: drawing, o: { placement: 'fill', focus: 'top' } },
    { name: 'the screen grab', input: grab, o: {} },
    { name: 'a GRF file, repacked', input: grfFile, o: {} },
  ];
  // The page decodes pictures with the browser: a PNG to the same pixels as
  // img2grf's decoder, so img2grf is given the file itself; a JPEG (whose
  // decoders may round differently) as the page decoded it, saved as PNG.
  let current = null, decoded = null;
  const inputFor = (input) => (input === photo ? decoded : input);
  for (const c of cases) {
    const o = { ...DEFAULTS, ...c.o };
    if (current !== c.input) {
      await settled(() => upload('#file', c.input));
      current = c.input;
      if (c.input === photo) {
        decoded = path.join(work, 'photo-as-decoded.png');
        fs.writeFileSync(decoded, Buffer.from(await page.evaluate(() => window.img2grfPage.sourcePng())));
      }
    }
    await setControls(o);
    if (o.palette) {
      await page.select('#palette-mode', 'locked');
      await settled(() => upload('#palette-file', o.palette));
    }
    const expected = commandLine(inputFor(c.input), o);
    const bytes = await offered('download-grf');
    assert.ok(bytes.equals(expected.bytes), `${c.name}: the page's GRF file (${bytes.length} bytes) is not img2grf's (${expected.bytes.length} bytes)`);
    assert.equal(await text('size'), `${expected.bytes.length.toLocaleString('en-US')} of 36,864 bytes`, c.name);
    assert.ok((await text('error')).startsWith(expected.error), `${c.name}: error ${await text('error')}, img2grf ${expected.error}`);
    console.log(`ok: ${c.name}: ${bytes.length} bytes, error ${await text('error')}, as img2grf`);
    if (o.palette) {
      await page.select('#palette-mode', 'auto');
      await page.waitForFunction(() => !document.getElementById('status').textContent.startsWith('Converting'));
    }
  }

  // A phone's portrait photo: stored on its side with an EXIF orientation
  // of 6, shown upright (640 x 400 stored, 400 x 640 shown).
  const jpeg = fs.readFileSync(photo);
  const tiff = Buffer.from([0x49, 0x49, 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0]);
  const exif = Buffer.concat([Buffer.from('Exif\0\0', 'binary'), tiff]);
  const app1 = Buffer.concat([Buffer.from([0xFF, 0xE1, (exif.length + 2) >> 8, (exif.length + 2) & 0xFF]), exif]);
  const portrait = path.join(work, 'portrait.jpg');
  fs.writeFileSync(portrait, Buffer.concat([jpeg.subarray(0, 2), app1, jpeg.subarray(2)]));
  await settled(() => upload('#file', portrait));
  const upright = Buffer.from(await page.evaluate(() => window.img2grfPage.sourcePng()));
  assert.deepEqual([upright.readUInt32BE(16), upright.readUInt32BE(20)], [400, 640], 'the portrait photo is shown upright');
  console.log('ok: a photo with an orientation tag is shown upright');

  // The keyboard: the dithering chosen with the arrow keys.
  await settled(() => upload('#file', photo));
  await setControls(DEFAULTS);
  await page.focus('#dither');
  await settled(() => page.keyboard.press('ArrowDown'));
  assert.equal(await page.$eval('#dither', (el) => el.value), 'diffusion');
  assert.ok((await offered('download-grf')).equals(commandLine(decoded, { ...DEFAULTS, dither: 'diffusion' }).bytes), 'keyboard: diffusion');
  console.log('ok: the dithering changed from the keyboard');

  // A slider from the keyboard: one step up, and the file follows.
  await setControls(DEFAULTS);
  await page.focus('#gamma-slider');
  await settled(() => page.keyboard.press('ArrowRight'));
  assert.equal(await page.$eval('#gamma', (el) => el.value), '1.01');
  assert.ok((await offered('download-grf')).equals(commandLine(decoded, { ...DEFAULTS, settings: { ...UNCHANGED, gamma: '1.01' } }).bytes),
            'keyboard: gamma 1.01');
  console.log('ok: a slider moved from the keyboard converts with its value');

  // Typing converts once the typing pauses, without Enter; a value out of
  // range is shown corrected, with why.
  await setControls(DEFAULTS);
  await page.click('#colours', { clickCount: 3 });
  await settled(() => page.keyboard.type('40'));
  assert.equal(await page.$eval('#colours', (el) => el.value), '16');
  assert.equal(await text('colours-note'), '(at most 16)');
  await page.click('#saturation', { clickCount: 3 });
  await settled(() => page.keyboard.type('-0.5'));
  assert.equal(await page.$eval('#saturation-slider', (el) => el.value), '-0.5');
  assert.ok((await offered('download-grf')).equals(commandLine(decoded, { ...DEFAULTS, settings: { ...UNCHANGED, saturation: '-0.5' } }).bytes),
            'typed: saturation -0.5');
  await settled(() => page.click('#reset-adjustments'));
  assert.equal(await page.$eval('#saturation', (el) => el.value), '0');
  console.log('ok: typed values convert as typed; out of range, corrected with a word of why; the adjustments reset');

  // A byte limit too small for the picture: both pictures stay, the message
  // gives the smallest file, and nothing is offered.
  await setControls(DEFAULTS);
  await settled(() => changeControls({ ...DEFAULTS, maxBytes: 1000 }), 'failures');
  assert.match(await text('message'), /needs at least 16[,.]?292 bytes/);
  assert.equal(await page.$eval('#downloads', (el) => el.hidden), true);
  const lit = await page.evaluate(() => ['source', 'preview'].map((id) => {
    const canvas = document.getElementById(id);
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return data.some((v, i) => i % 4 !== 3 && v > 0);
  }));
  assert.deepEqual(lit, [true, true], 'both pictures stay on view');
  await setControls(DEFAULTS);
  console.log('ok: a byte limit too small keeps the pictures and gives the smallest file');

  // The palette lock keeps its instruction until a file is chosen.
  await page.$eval('#palette-file', (el) => { el.value = ''; });
  await page.select('#palette-mode', 'locked');
  await setControls({ ...DEFAULTS, dither: 'none' });
  assert.equal(await text('message'), 'Choose the GRF file or 16-colour BMP whose palette is kept.');
  await page.select('#palette-mode', 'auto');
  await setControls(DEFAULTS);
  console.log('ok: the palette lock keeps its instruction');

  // The part kept: typed in the picture's pixels (a part past the picture
  // is corrected, with why), then slid over the picture by dragging the view.
  {
    const cropFields = (values) => page.evaluate((values) => {
      ['crop-x', 'crop-y', 'crop-width', 'crop-height'].forEach((id, k) => { document.getElementById(id).value = values[k]; });
      document.getElementById('crop-height').dispatchEvent(new Event('change', { bubbles: true }));
    }, values);
    const cropNow = () => page.evaluate(() => ['crop-x', 'crop-y', 'crop-width', 'crop-height'].map((id) => document.getElementById(id).value).join(','));
    assert.equal(await text('picture-size'), '640 x 400');
    await settled(() => cropFields(['100', '50', '320', '200']));
    assert.ok((await offered('download-grf')).equals(commandLine(decoded, DEFAULTS, ['--crop', '100,50,320,200']).bytes), 'crop 100,50,320,200');
    await settled(() => cropFields(['500', '0', '9999', '']));
    assert.equal(await cropNow(), '500,0,140,400');
    assert.equal(await text('crop-note'), "(within the picture's 640 x 400)");
    await settled(() => cropFields(['100', '50', '320', '200']));
    await page.click('#move-part');
    const box = await page.$eval('#view', (el) => { const r = el.getBoundingClientRect(); return { x: r.left + 100, y: r.top + 100 }; });
    await settled(async () => {
      await page.mouse.move(box.x, box.y);
      await page.mouse.down();
      await page.mouse.move(box.x + 20, box.y + 10, { steps: 4 });
      await page.mouse.up();
    });
    const moved = await cropNow();
    assert.notEqual(moved, '100,50,320,200', 'dragging moved the part');
    assert.ok((await offered('download-grf')).equals(commandLine(decoded, DEFAULTS, ['--crop', moved]).bytes), `crop ${moved}`);
    // The wheel zooms in: a smaller part about the same middle, its shape kept.
    await settled(async () => {
      await page.mouse.move(box.x, box.y);
      await page.mouse.wheel({ deltaY: -100 });
    });
    const zoomed = (await cropNow()).split(',').map(Number), before = moved.split(',').map(Number);
    assert.ok(zoomed[2] < before[2] && zoomed[3] < before[3], `the wheel zoomed in: ${zoomed}`);
    assert.ok(Math.abs(zoomed[2] / zoomed[3] - 1.6) < 0.02, `the part keeps the screen's shape: ${zoomed}`);
    assert.ok((await offered('download-grf')).equals(commandLine(decoded, DEFAULTS, ['--crop', zoomed.join(',')]).bytes), `crop ${zoomed}`);
    await page.click('#move-part');
    await settled(() => page.click('#whole-picture'));
    assert.equal(await cropNow(), ',,,');
    console.log(`ok: the part kept, typed (corrected when past the picture), dragged (${moved}) and zoomed by the wheel, as img2grf --crop`);
  }

  // The example photograph: one click, and its licence shown.
  await settled(() => page.click('#example'));
  assert.equal(await text('file-name'), 'example.jpg');
  assert.equal(await page.$eval('#example-licence', (el) => el.hidden), false);
  assert.match(await text('example-licence'), /GPL-2\+/);
  assert.equal(await text('size'), `${(await offered('download-grf')).length.toLocaleString('en-US')} of 36,864 bytes`);
  console.log('ok: the example photograph opens with one click, its licence shown');

  // A dropped file's name is shown.
  const dropped = fs.readFileSync(drawing).toString('base64');
  await settled(() => page.evaluate((b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], 'dropped.png', { type: 'image/png' }));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, dropped));
  assert.equal(await text('file-name'), 'dropped.png');
  assert.equal(await page.$eval('#file', (el) => el.files.length), 0);
  await settled(() => upload('#file', photo));
  console.log('ok: a dropped file is named');

  // The BMP screen grab and the PNG preview, as img2grf writes them.
  await setControls(DEFAULTS);
  execFileSync(img2grf, ['-q', decoded, '-o', path.join(work, 'x.grf'), '--bmp', path.join(work, 'x.bmp'), '--preview', path.join(work, 'x.png')]);
  assert.ok((await offered('download-bmp')).equals(fs.readFileSync(path.join(work, 'x.bmp'))), 'the BMP download');
  assert.ok((await offered('download-png')).equals(fs.readFileSync(path.join(work, 'x.png'))), 'the PNG download');
  console.log('ok: the BMP and PNG downloads are img2grf\'s');

  // The time from a control change to the preview drawn, a 640 x 400
  // photograph, for each dithering: medians, with the fastest and slowest
  // (the machine may be busy).
  async function measureTimes(engineKind) {
    const ROUNDS = 11;
    const timings = { auto: [], diffusion: [], ordered: [], none: [] };
    const engine = { auto: [], diffusion: [], ordered: [], none: [] };
    const firstLook = { auto: [], diffusion: [], ordered: [], none: [] };
    for (let round = 0; round < ROUNDS; ++round)
      for (const kind of ['none', 'ordered', 'diffusion', 'auto']) {
        const before = await counters();
        await setControls({ ...DEFAULTS, dither: kind });
        const now = await counters();
        timings[kind].push(now.lastMilliseconds);
        engine[kind].push(now.engineMilliseconds);
        // The first picture shown: the quick look, or the file itself.
        firstLook[kind].push(now.quickLooks > before.quickLooks ? now.quickLookMilliseconds : now.lastMilliseconds);
      }
    const spread = (list) => {
      const sorted = list.slice().sort((a, b) => a - b);
      return `${sorted[Math.floor(sorted.length / 2)].toFixed(0)} ms (${sorted[0].toFixed(0)} to ${sorted[sorted.length - 1].toFixed(0)})`;
    };
    console.log(`the engine on ${engineKind}: the file shown after a control change, 640 x 400 photograph, median of ${ROUNDS}: ` +
                Object.entries(timings).map(([kind, list]) => `${kind} ${spread(list)}`).join(', '));
    console.log(`  of which the conversion itself: ` + Object.entries(engine).map(([kind, list]) => `${kind} ${spread(list)}`).join(', '));
    console.log(`  the first picture shown (the quick look, undithered): ` + Object.entries(firstLook).map(([kind, list]) => `${kind} ${spread(list)}`).join(', '));
  }
  await measureTimes('one thread');

  // A change made while a conversion runs supersedes it: only the latest
  // is shown.
  {
    const before = await counters();
    await page.evaluate(() => {
      const dither = document.getElementById('dither');
      for (const kind of ['none', 'ordered']) {
        dither.value = kind;
        dither.dispatchEvent(new Event('change', { bubbles: true }));
      }
    });
    await page.waitForFunction((n) => window.img2grfPage.conversions > n, { timeout: 60000 }, before.conversions);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal((await counters()).conversions, before.conversions + 1, 'the superseded conversion was shown');
    assert.ok((await offered('download-grf')).equals(commandLine(decoded, { ...DEFAULTS, dither: 'ordered' }).bytes), 'the latest change is shown');
    await setControls(DEFAULTS);
    console.log('ok: a conversion superseded while it ran is never shown');
  }

  // A 4000 x 3000 photograph, made in the page as a JPEG: while the engine
  // decodes and converts it, the page's own thread stays free (a timer
  // keeps firing).
  {
    const before = await counters();
    const gaps = await page.evaluate(async (n) => {
      const canvas = new OffscreenCanvas(4000, 3000);
      const context = canvas.getContext('2d');
      const gradient = context.createLinearGradient(0, 0, 4000, 3000);
      gradient.addColorStop(0, '#203080');
      gradient.addColorStop(0.5, '#e0c070');
      gradient.addColorStop(1, '#104020');
      context.fillStyle = gradient;
      context.fillRect(0, 0, 4000, 3000);
      for (let i = 0; i < 400; ++i) {
        context.fillStyle = `hsl(${i * 37 % 360}, 60%, ${30 + i % 50}%)`;
        context.beginPath();
        context.arc((i * 997) % 4000, (i * 613) % 3000, 20 + i % 90, 0, 7);
        context.fill();
      }
      const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 });
      const transfer = new DataTransfer();
      transfer.items.add(new File([blob], 'large.jpg', { type: 'image/jpeg' }));
      const ticks = [];
      const timer = setInterval(() => ticks.push(performance.now()), 10);
      const started = performance.now();
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      const failures = window.img2grfPage.failures;
      while (window.img2grfPage.conversions <= n && window.img2grfPage.failures === failures && performance.now() - started < 60000)
        await new Promise((resolve) => setTimeout(resolve, 5));
      clearInterval(timer);
      const all = [started, ...ticks, performance.now()];
      let largest = 0;
      for (let i = 1; i < all.length; ++i) largest = Math.max(largest, all[i] - all[i - 1]);
      return { ticks: ticks.length, largest: largest, took: all[all.length - 1] - started,
               shown: window.img2grfPage.conversions > n, status: document.getElementById('status').textContent };
    }, before.conversions);
    assert.ok(gaps.shown, 'the large photograph was not converted: ' + gaps.status);
    assert.ok(gaps.ticks >= gaps.took / 40, `the page's timer fired ${gaps.ticks} times in ${gaps.took.toFixed(0)} ms`);
    console.log(`ok: a 4000 x 3000 JPEG decoded and converted in ${gaps.took.toFixed(0)} ms, the page free meanwhile: ` +
                `its 10 ms timer fired ${gaps.ticks} times, the longest wait ${gaps.largest.toFixed(0)} ms`);
    await settled(() => upload('#file', photo));
  }

  // The view: a screen pixel at 4x is 4 x 4 device pixels of the GRF's
  // colour (right of the divider), panned by the keys; the divider moved
  // from the keyboard.
  const viewPixel = (x, y) => page.evaluate((x, y) => Array.from(document.getElementById('view-canvas').getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3)), x, y);
  const previewPixel = (x, y) => page.evaluate((x, y) => Array.from(document.getElementById('preview').getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3)), x, y);
  await page.select('#zoom', '4');
  await page.focus('#view');
  for (let i = 0; i < 40; ++i) await page.keyboard.press('ArrowLeft');   // to the left edge
  for (let i = 0; i < 40; ++i) await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  const pan = await page.evaluate(() => ({ ...window.img2grfPage.view }));
  assert.deepEqual([pan.zoom, pan.panX, pan.panY], [4, 16, 16]);
  for (const [x, y] of [[120, 50], [150, 77], [101, 90]])
    for (const [dx, dy] of [[0, 0], [3, 3], [1, 2]])
      assert.deepEqual(await viewPixel((x - 16) * 4 + dx, (y - 16) * 4 + dy), await previewPixel(x, y), `zoomed pixel ${x}, ${y}`);
  await page.focus('#divider');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.evaluate(() => window.img2grfPage.view.divider), 0.49);
  await page.select('#zoom', '1');
  console.log('ok: 4x zoom shows each screen pixel as 4 x 4 device pixels of the GRF\'s colour; panned and divided from the keyboard');

  await page.evaluate(() => { const box = document.getElementById('overlay'); box.checked = true; box.dispatchEvent(new Event('change')); });
  fs.mkdirSync(screenshots, { recursive: true });
  await page.screenshot({ path: path.join(screenshots, 'page.png'), fullPage: true });

  // At 1280 x 800 the view, the figures and the downloads are on screen
  // without scrolling; at 1440 likewise; narrow, nothing is wider than the
  // screen and the view is shown at 1x with panning.
  for (const [width, height] of [[1280, 800], [1440, 900]]) {
    await page.setViewport({ width, height });
    const boxes = await page.evaluate(() => ['view', 'facts', 'downloads', 'dither'].map((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { id, right: r.right, bottom: r.bottom, width: r.width };
    }));
    for (const box of boxes) assert.ok(box.right <= width && box.bottom <= height && box.width > 0, `at ${width} x ${height}: ${JSON.stringify(box)}`);
    await page.screenshot({ path: path.join(screenshots, `page-${width}.png`) });
  }
  console.log('ok: at 1280 x 800 and 1440 x 900 the view, figures and downloads need no scrolling');
  for (const width of [375, 320]) {
    await page.setViewport({ width, height: 800 });
    const wide = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(wide <= width, `at ${width} pixels the page is ${wide} wide`);
    const shown = await page.evaluate(() => { const c = document.getElementById('view-canvas'); return [c.width, parseFloat(c.style.width)]; });
    assert.equal(shown[0], shown[1], 'the view is drawn at one device pixel a CSS pixel');
    await page.screenshot({ path: path.join(screenshots, `page-${width}.png`), fullPage: true });
  }
  await page.setViewport({ width: 1400, height: 1000 });
  console.log('ok: fits 375 and 320 pixels, the view at 1x with panning');

  // Served cross-origin isolated, the engine takes two threads: the same
  // bytes, and the times.
  page = await browser.newPage();
  page.on('pageerror', (error) => { console.error('page error:', error.message); failed++; });
  await page.setViewport({ width: 1400, height: 1000 });
  if (process.env.PAGE_CONSOLE) page.on('console', (m) => console.log('isolated page:', m.text()));
  await page.goto(isolatedUrl);
  await page.waitForFunction(() => window.img2grfPage && window.img2grfPage.ready, { timeout: 30000 });
  assert.equal(await page.evaluate(() => window.img2grfPage.threads), true, 'two threads where the page is isolated');
  await settled(() => upload('#file', photo));
  const decodedHere = path.join(work, 'photo-as-decoded-isolated.png');
  fs.writeFileSync(decodedHere, Buffer.from(await page.evaluate(() => window.img2grfPage.sourcePng())));
  for (const dither of ['auto', 'diffusion', 'ordered', 'none']) {
    const o = { ...DEFAULTS, dither };
    await setControls(o);
    assert.ok((await offered('download-grf')).equals(commandLine(decodedHere, o).bytes), `two threads, ${dither}: not img2grf's bytes`);
  }
  console.log('ok: served cross-origin isolated, the engine runs on two threads and gives img2grf\'s bytes');
  await measureTimes('two threads');

  // Opened from disk, the page says it needs a web server.
  const fromDisk = await browser.newPage();
  await fromDisk.goto('file://' + path.join(site, 'index.html'));
  const said = await fromDisk.$eval('#message', (el) => el.textContent);
  assert.match(said, /needs a web server/);
  assert.match(said, /make serve-web/);
  await fromDisk.close();
  console.log('ok: opened from disk, the page says it needs a web server');

  // A broken file: a message, and nothing to download.
  await settled(() => upload('#file', broken), 'failures');
  assert.equal(await text('message'), 'broken.png: not a picture this browser reads, nor a GRF file');
  assert.equal(await page.$eval('#downloads', (el) => el.hidden), true);
  assert.equal(await page.$eval('#download-grf', (el) => el.hasAttribute('href')), false);
  console.log('ok: a broken file shows its message and offers no file');
} catch (error) {
  console.error('FAILED:', error.message);
  if (process.env.PAGE_CONSOLE) console.error(error.stack);
  failed++;
} finally {
  await browser.close();
  server.close();
  isolatedServer.close();
  fs.rmSync(work, { recursive: true, force: true });
}
if (failed) process.exit(1);
console.log('the web page passed; screenshots in ' + screenshots);
