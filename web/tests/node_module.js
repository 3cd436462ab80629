// node_module.js - the page's WebAssembly module loaded under node, as
// docs/web.md shows: require() of kavlon_web.js, the module reading its
// .wasm beside it (no wasmBinary given), and DensityAir's bits as the
// native library's (0x3ff3302f212a4b07 at 101325 Pa, 293.15 K, rh 0.5; a
// NaN as the one quiet NaN).
//   node node_module.js path/to/kavlon_web.js
'use strict';
const KavlonModule = require(require('path').resolve(process.argv[2]));
KavlonModule().then((m) => {
  const out = m._malloc(8);
  const bits = (p, T, rh) => {
    const st = m._DensityAir(p, T, rh, out);
    const v = new DataView(m.HEAPU8.buffer).getBigUint64(out, true);
    return `${st} ${v.toString(16).padStart(16, '0')}`;
  };
  const rows = [[[101325, 293.15, 0.5], '0 3ff3302f212a4b07'], [[NaN, 293.15, 0.5], '0 7ff8000000000000']];
  let bad = 0;
  for (const [args, want] of rows) {
    const got = bits(...args);
    console.log(`DensityAir(${args.join(', ')}): ${got}${got === want ? '' : ` (want ${want})`}`);
    if (got !== want) ++bad;
  }
  process.exit(bad ? 1 : 0);
}, (e) => {
  console.log(`the module did not load: ${e && e.message}`);
  process.exit(1);
});
