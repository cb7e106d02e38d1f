// What a browser test needs before it starts: Chromium, the browser build and
// the npm packages that drive Chromium (tools/web-deps.sh links them into
// BUILD_WEB_DIR/deps/node_modules). Without them the test is skipped: it exits
// with 77, which CTest counts as skipped, saying what is missing.
'use strict';

const fs = require('fs');
const Module = require('module');
const path = require('path');

function chromiumPath() {
    for (const p
             of [process.env.BUSLINE_CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser'])
        if (p && fs.existsSync(p)) return p;
    return null;
}

function ready(buildDir, pages) {
    const modules = path.join(buildDir, 'deps', 'node_modules');
    process.env.NODE_PATH = [modules, process.env.NODE_PATH].filter(Boolean).join(path.delimiter);
    Module._initPaths();
    const missing = [];
    if (!chromiumPath()) missing.push('Chromium (apt-get install chromium)');
    for (const p of pages)
        if (!fs.existsSync(path.join(buildDir, p)))
            missing.push(`${path.join(buildDir, p)} (make web)`);
    try {
        require.resolve('chrome-remote-interface');
    } catch (e) {
        missing.push('the npm package chrome-remote-interface (make web-deps)');
    }
    if (missing.length) {
        console.log(`skipped: no ${missing.join(', no ')}`);
        process.exit(77);
    }
}

module.exports = {
    ready,
    chromiumPath
};
