// docs/web.md's program under node, as a page would call it: a picture in
// the module's memory, the lens and the light painted over it, and the
// bytes checked: the lens moved pixels inside its square only, the light
// brightened its middle with red gaining most, alpha stayed 255 everywhere.
//   node canvas_lens_test.js kafx-canvas-lens.js
'use strict';
const assert = require('assert');

require(require('path').resolve(process.argv[2]))().then(kafx => {
  const width = 320, height = 240, bytes = width * height * 4;
  const picture = new Uint8ClampedArray(bytes);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const i = (y * width + x) * 4;
      // Stripes, so that a moved pixel shows; no channel at 0 or 255.
      picture.set([40 + (x * 7) % 160, 60 + (y * 5) % 120, 90 + ((x + y) % 11) * 9, 255], i);
    }
  }
  const at = kafx._malloc(bytes);
  kafx.HEAPU8.set(picture, at);
  assert.strictEqual(kafx._lens_start(100, 100), 1);
  kafx._lens_move(60, 20);  // now centred on (160, 120)
  assert.strictEqual(kafx._lens_paint(at, width, height), 1);
  const out = kafx.HEAPU8.slice(at, at + bytes);
  kafx._free(at);

  let movedInside = 0;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const i = (y * width + x) * 4;
      assert.strictEqual(out[i + 3], 255, `alpha at (${x}, ${y})`);
      const inLight = (x - 160) ** 2 + (y - 120) ** 2 <= 90 * 90;
      const inLens = x >= 100 && x < 220 && y >= 60 && y < 180;
      const same = out[i] === picture[i] && out[i + 1] === picture[i + 1] && out[i + 2] === picture[i + 2];
      if (!inLight && !inLens) assert.ok(same, `(${x}, ${y}) changed outside the effects`);
      if (inLens && !same) movedInside++;
    }
  }
  assert.ok(movedInside > 1000, `${movedInside} pixels changed in the lens`);
  // At the middle the lens shows the picture's own middle pixel, lit.
  const mid = (120 * width + 160) * 4;
  const gains = [0, 1, 2].map(c => out[mid + c] - picture[mid + c]);
  assert.ok(gains[0] > gains[1] && gains[1] > gains[2] && gains[2] >= 0, `gains ${gains} at the middle`);
  console.log(`1 passed, 0 failed (${movedInside} pixels moved by the lens)`);
}).catch(e => { console.error(e); process.exit(1); });
