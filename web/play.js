// The playground's page: loads the kafx module (kafx-play.js and its .wasm,
// from this folder), hands it the picture, and each animation frame asks it
// for the frame at the page's clock and shows it. Everything the effects
// compute happens in the module; this file only wires the controls.
'use strict';

// Each effect's sliders: label, default, maximum; null hides the slider.
const EFFECTS = [
  {size: ['bubble side, pixels', 150, 400], amount: null, speed: null},
  {size: ['side, pixels', 200, 480], amount: null, speed: ['degrees a second', 40, 360]},
  {size: ['width, pixels', 220, 480], amount: null, speed: ['degrees a second', 90, 360]},
  {size: ['side, pixels', 180, 480], amount: ['lens factor, percent', 50, 100], speed: null},
  {size: ['side, pixels', 200, 480], amount: ['which bend (0 to 3: X, 4 to 7: Y)', 0, 7], speed: null},
  {size: ['band height, pixels', 120, 480], amount: null, speed: ['ms between ripples', 40, 200]},
  {size: ['side, pixels', 160, 480], amount: null, speed: ['ms a step', 50, 200]},
  {size: ['spread, pixels', 260, 480], amount: ['intensity, percent', 80, 100], speed: null},
  {size: ['diameter, pixels', 260, 480], amount: ['dimmer level, percent', 100, 150], speed: null},
  {size: ['size, pixels', 200, 400], amount: ['light intensity, percent', 60, 100], speed: ['degrees a second', 40, 360]},
];

const $ = id => document.getElementById(id);
const canvas = $('view');
const context = canvas.getContext('2d');
const say = (text, bad) => { $('message').textContent = text; $('message').classList.toggle('bad', !!bad); };
const clock = () => Math.round(performance.now()) >>> 0;

let kafx = null;
let frames = 0;
const times = [];  // the last frames' paint times, ms

// What the test in headless Chromium reads and calls (see browser_test.py).
window.kafxPlay = {
  ready: null,
  get frames() { return frames; },
  position: () => [kafx._play_x(), kafx._play_y()],
  size: () => [kafx._play_width(), kafx._play_height()],
  // The replay of an effect up to ms, on a scene of its own: the frame's
  // bytes, base64.
  replay(effect, smooth, size, amount, speed, ms) {
    const at = kafx._play_replay(effect, smooth, size, amount, speed, ms);
    if (!at) return null;
    const bytes = kafx.HEAPU8.subarray(at, at + 640 * 480 * 4);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  },
};

function settings() {
  return [+$('effect').value, $('smooth').checked ? 1 : 0, +$('size').value, +$('amount').value, +$('speed').value];
}

function configure() {
  kafx._play_configure(...settings(), clock());
}

function showSliders(resetValues) {
  const effect = EFFECTS[+$('effect').value];
  for (const name of ['size', 'amount', 'speed']) {
    const slider = $(name);
    const what = effect[name];
    slider.parentElement.hidden = !what;
    if (!what) continue;
    $(name + '-label').textContent = what[0];
    slider.max = what[2];
    if (resetValues) slider.value = what[1];
    $(name + '-out').textContent = slider.value;
  }
}

function resizeCanvas() {
  canvas.width = kafx._play_width();
  canvas.height = kafx._play_height();
}

function paint() {
  const start = performance.now();
  const at = kafx._play_paint(clock());
  const spent = performance.now() - start;
  if (at) {
    const w = canvas.width, h = canvas.height;
    // The module's frame, shown without a copy: an ImageData over its memory
    // (made afresh each frame, since a grown memory is a new buffer).
    context.putImageData(new ImageData(new Uint8ClampedArray(kafx.HEAPU8.buffer, at, w * h * 4), w, h), 0, 0);
    frames++;
    times.push(spent);
    if (times.length > 30) times.shift();
    if (frames % 10 === 0) {
      const mean = times.reduce((a, b) => a + b, 0) / times.length;
      $('timing').textContent = `frame time ${mean.toFixed(2)} ms (kafx's paint, mean of the last ${times.length}), ` +
                                `${w} x ${h} pixels`;
    }
  }
  requestAnimationFrame(paint);
}

// A picture the visitor dropped or picked: decoded by the browser, scaled
// down when larger than the module takes, and handed over as r, g, b, a.
async function usePicture(file) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch (e) {
    say(`"${file.name}" is not a picture this browser can decode: the landscape stays.`, true);
    return;
  }
  const maxW = kafx._play_max_width(), maxH = kafx._play_max_height();
  const scale = Math.min(1, maxW / bitmap.width, maxH / bitmap.height);
  const w = Math.max(1, Math.round(bitmap.width * scale)), h = Math.max(1, Math.round(bitmap.height * scale));
  const scratch = document.createElement('canvas');
  scratch.width = w;
  scratch.height = h;
  const c = scratch.getContext('2d');
  c.drawImage(bitmap, 0, 0, w, h);
  const pixels = c.getImageData(0, 0, w, h).data;
  const at = kafx._play_upload(w, h);
  if (!at) {
    say(`"${file.name}" (${w} x ${h}) is too large for the memory this page may take.`, true);
    return;
  }
  kafx.HEAPU8.set(pixels, at);
  if (!kafx._play_use_upload(w, h, clock())) {
    say(`"${file.name}" could not be handed to kafx (out of memory).`, true);
    return;
  }
  configure();
  resizeCanvas();
  say(scale < 1 ? `"${file.name}" is ${bitmap.width} x ${bitmap.height}: scaled down to ${w} x ${h} ` +
                  `(at most ${maxW} x ${maxH}) before it reached kafx.`
                : `"${file.name}", ${w} x ${h}.`);
}

function useLandscape() {
  kafx._play_use_landscape(clock());
  configure();
  resizeCanvas();
  say('The gallery\'s landscape, 640 x 480, drawn by the module itself.');
}

// The pointer drags the effect: it moves by as much as the pointer, in the
// picture's pixels whatever size the canvas is shown at.
function wirePointer() {
  let from = null;
  const toPicture = e => {
    const r = canvas.getBoundingClientRect();
    return [(e.clientX - r.left) * canvas.width / r.width, (e.clientY - r.top) * canvas.height / r.height];
  };
  canvas.addEventListener('pointerdown', e => {
    canvas.focus();
    canvas.setPointerCapture(e.pointerId);
    canvas.classList.add('dragging');
    const [x, y] = toPicture(e);
    from = {x, y, effect: window.kafxPlay.position()};
  });
  canvas.addEventListener('pointermove', e => {
    if (!from) return;
    const [x, y] = toPicture(e);
    kafx._play_move_to(Math.round(from.effect[0] + x - from.x), Math.round(from.effect[1] + y - from.y));
  });
  const end = () => { from = null; canvas.classList.remove('dragging'); };
  canvas.addEventListener('pointerup', end);
  canvas.addEventListener('pointercancel', end);
  canvas.addEventListener('keydown', e => {
    const steps = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1]};
    const step = steps[e.key];
    if (!step) return;
    e.preventDefault();
    const by = e.shiftKey ? 16 : 4;
    const [x, y] = window.kafxPlay.position();
    kafx._play_move_to(x + step[0] * by, y + step[1] * by);
  });
}

function wireControls() {
  $('effect').addEventListener('change', () => { showSliders(true); configure(); });
  $('smooth').addEventListener('change', configure);
  for (const name of ['size', 'amount', 'speed']) {
    $(name).addEventListener('input', () => { $(name + '-out').textContent = $(name).value; configure(); });
  }
  $('file').addEventListener('change', () => { if ($('file').files[0]) usePicture($('file').files[0]); });
  $('landscape').addEventListener('click', useLandscape);
  const stage = $('stage');
  stage.addEventListener('dragover', e => { e.preventDefault(); stage.classList.add('over'); });
  stage.addEventListener('dragleave', () => stage.classList.remove('over'));
  stage.addEventListener('drop', e => {
    e.preventDefault();
    stage.classList.remove('over');
    const file = e.dataTransfer.files[0];
    if (file) usePicture(file);
    else say('Only a picture file can be dropped here.', true);
  });
}

window.kafxPlay.ready = createKafxPlay().then(module => {
  kafx = module;
  $('max-size').textContent = `${kafx._play_max_width()} x ${kafx._play_max_height()}`;
  showSliders(true);
  wireControls();
  wirePointer();
  useLandscape();
  requestAnimationFrame(paint);
  return true;
}, error => {
  say('The kafx module could not be loaded: ' + error, true);
  throw error;
});
