// node_binary.js - runs first inside the module factory (emscripten's
// --pre-js).  Under node, with no wasmBinary given, the module's bytes are
// read from kavlon_web.wasm beside kavlon_web.js: emscripten 3.1.6 would
// fetch() the file's path, which the fetch of node 18 and later rejects
// ("Failed to parse URL").  In a browser the page hands the bytes itself.
if (typeof process === 'object' && process.versions && process.versions.node &&
    typeof require === 'function' && !Module['wasmBinary']) {
  Module['wasmBinary'] = require('fs').readFileSync(
      require('path').join(__dirname, 'kavlon_web.wasm'));
}
