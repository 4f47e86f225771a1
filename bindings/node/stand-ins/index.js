'use strict';
// The simulated card reader and the stand-in photo decoder of VelkDecompose,
// one folder per platform (linux-x64, win32-ia32, ...). The velkdecompose
// package loads them before the library it carries when this package is
// installed beside it; nothing here needs calling.

const fs = require('node:fs');
const path = require('node:path');

/** The folder of this platform's stand-ins, or null when the package has none for it. */
function folder(platform = process.platform, arch = process.arch) {
  const found = path.join(__dirname, 'native', `${platform}-${arch}`);
  return fs.existsSync(found) ? found : null;
}

module.exports = { folder };
