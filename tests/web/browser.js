// What the browser build's tests and benchmark share: a static file server on
// the loopback address, Debian's Chromium headless on SwiftShader's WebGL 2,
// driven over the DevTools protocol (chrome-remote-interface), the page's
// console, pointer, touch and key input, screenshots and the game's own
// answers (busline_inspect).
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

const CDP = require('chrome-remote-interface');

const {chromiumPath} = require('./ready.js');

const kTypes = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.wasm': 'application/wasm',
    '.data': 'application/octet-stream',
    '.png': 'image/png',
};

// Serves `root` on 127.0.0.1 at a free port; nothing outside `root` is served.
function serve(root) {
    const base = fs.realpathSync(root);
    const server = http.createServer((req, res) => {
        let file;
        try {
            const url = new URL(req.url, 'http://127.0.0.1');
            file = path.resolve(base, '.' + decodeURIComponent(url.pathname));
        } catch (e) {
            res.writeHead(400).end();
            return;
        }
        if (file !== base && !file.startsWith(base + path.sep)) {
            res.writeHead(403).end();
            return;
        }
        if (fs.existsSync(file) && fs.statSync(file).isDirectory())
            file = path.join(file, 'index.html');
        fs.readFile(file, (err, body) => {
            if (err) {
                res.writeHead(404).end();
                return;
            }
            res.writeHead(200, {
                'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
                'Cache-Control': 'no-store',
            });
            res.end(body);
        });
    });
    return new Promise((resolve, reject) => {
        server.on('error', reject);
        server.listen(0, '127.0.0.1', () => {
            const {port} = server.address();
            resolve({
                url: `http://127.0.0.1:${port}/`,
                close: () => new Promise((r) => server.close(r))
            });
        });
    });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts Chromium with a profile folder of its own (kept across restarts of
// the same Browser, so the page's storage outlives a browser restart).
class Browser {
    constructor({width = 1280, height = 720, profileDir} = {}) {
        this.width = width;
        this.height = height;
        this.profileDir = profileDir || fs.mkdtempSync(path.join(os.tmpdir(), 'busline-chromium-'));
        this.ownsProfile = !profileDir;
    }

    async start() {
        const exe = chromiumPath();
        if (!exe) throw new Error('no Chromium (apt-get install chromium)');
        const portFile = path.join(this.profileDir, 'DevToolsActivePort');
        fs.rmSync(portFile, {force: true});
        const args = [
            '--headless=new',
            '--use-gl=angle',
            '--use-angle=swiftshader',
            '--enable-unsafe-swiftshader',
            `--window-size=${this.width},${this.height}`,
            `--user-data-dir=${this.profileDir}`,
            '--remote-debugging-port=0',
            '--remote-debugging-address=127.0.0.1',
            '--no-first-run',
            '--no-default-browser-check',
            '--disable-extensions',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
            '--mute-audio',
            // Frames keep coming in a headless window nobody looks at.
            '--disable-background-timer-throttling',
            '--disable-renderer-backgrounding',
            '--disable-backgrounding-occluded-windows',
            // Flags to try on a run (the last of a repeated flag wins).
            ...(process.env.BUSLINE_CHROMIUM_FLAGS || '').split(/\s+/).filter(Boolean),
            'about:blank',
        ];
        // Chromium's sandbox refuses to run as root; anyone else keeps it.
        if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
        this.process = childProcess.spawn(exe, args, {stdio: ['ignore', 'ignore', 'pipe']});
        // A script that dies takes its browser with it.
        const child = this.process;
        process.once('exit', () => child.exitCode === null && child.kill('SIGKILL'));
        this.stderr = '';
        this.process.stderr.on('data', (d) => {
            if (this.stderr.length < 1 << 16) this.stderr += d;
        });
        const exited = new Promise((resolve) => this.process.once('exit', resolve));
        for (let i = 0; i < 300; ++i) {
            if (fs.existsSync(portFile)) {
                const port = Number(fs.readFileSync(portFile, 'utf8').split('\n')[0]);
                if (port > 0) {
                    this.port = port;
                    return this;
                }
            }
            if (this.process.exitCode !== null) break;
            await Promise.race([sleep(100), exited]);
        }
        throw new Error('Chromium did not start: ' + this.stderr.slice(-2000));
    }

    async newPage() {
        const targets = await CDP.List({host: '127.0.0.1', port: this.port});
        const target = targets.find((t) => t.type === 'page');
        const client = await CDP({host: '127.0.0.1', port: this.port, target});
        const page = new Page(client, this);
        await page.init();
        return page;
    }

    // Closes Chromium as a person would, so that it writes what pages stored.
    async stop() {
        if (this.process && this.process.exitCode === null && this.port) {
            const exited = new Promise((resolve) => this.process.once('exit', resolve));
            try {
                const v = await CDP.Version({host: '127.0.0.1', port: this.port});
                const c =
                    await CDP({host: '127.0.0.1', port: this.port, target: v.webSocketDebuggerUrl});
                await c.Browser.close();
            } catch (e) {
                // It is going anyway; a kill follows if it does not.
            }
            await Promise.race([exited, sleep(10000)]);
        }
        if (this.process && this.process.exitCode === null) {
            const exited = new Promise((resolve) => this.process.once('exit', resolve));
            this.process.kill('SIGTERM');
            await Promise.race([exited, sleep(5000)]);
            if (this.process.exitCode === null) this.process.kill('SIGKILL');
        }
    }

    removeProfile() {
        if (this.ownsProfile) fs.rmSync(this.profileDir, {recursive: true, force: true});
    }
}

class Page {
    constructor(client, browser) {
        this.client = client;
        this.browser = browser;
        this.lines = [];  // every console line and browser message, in order
        this.opened = 0;
    }

    async init() {
        const {Runtime, Page: P, Log, Emulation} = this.client;
        Runtime.consoleAPICalled(({type, args}) => {
            const text =
                args.map((a) => (a.value !== undefined ? String(a.value) : a.description || ''))
                    .join(' ');
            this.lines.push({type, text});
        });
        Runtime.exceptionThrown(({exceptionDetails: d}) => {
            const text = (d.exception && d.exception.description) || d.text;
            this.lines.push({type: 'exception', text});
        });
        Log.entryAdded(
            ({entry}) => this.lines.push({type: 'browser-' + entry.level, text: entry.text}));
        await Promise.all([Runtime.enable(), P.enable(), Log.enable()]);
        await Emulation.setDeviceMetricsOverride({
            width: this.browser.width,
            height: this.browser.height,
            deviceScaleFactor: 1,
            mobile: false,
        });
    }

    log(line) { process.stdout.write(line + '\n'); }

    // Where the lines of the page last opened or reloaded begin (`opened`).
    async open(url) {
        this.opened = this.lines.length;
        await this.client.Page.navigate({url});
        await this.client.Page.loadEventFired();
    }

    // Requests to URLs matching the patterns ("*" for any run) fail as a
    // lost connection would; none given, all go through again.
    async blockUrls(urls = []) {
        await this.client.Network.enable();
        await this.client.Network.setBlockedURLs({urls});
    }

    // Requests to URLs matching the pattern are answered with `body` (and 200),
    // as a server that sends the wrong file would.
    async answerWith(urlPattern, body) {
        const {Fetch} = this.client;
        Fetch.requestPaused(
            ({requestId}) => Fetch.fulfillRequest(
                {requestId, responseCode: 200, body: Buffer.from(body).toString('base64')}));
        await Fetch.enable({patterns: [{urlPattern}]});
    }

    async reload() {
        this.lines.push({type: 'test', text: '-- reload --'});
        this.opened = this.lines.length;
        await this.client.Page.reload({ignoreCache: true});
        await this.client.Page.loadEventFired();
    }

    async eval(expression) {
        const r = await this.client.Runtime.evaluate(
            {expression, returnByValue: true, awaitPromise: true});
        if (r.exceptionDetails)
            throw new Error('page: ' + (r.exceptionDetails.exception || {}).description);
        return r.result.value;
    }

    // Waits until `pred()` (sync or async) is truthy, or throws after `ms`.
    async until(what, pred, ms = 30000) {
        const end = Date.now() + ms;
        for (;;) {
            const v = await pred();
            if (v) return v;
            if (Date.now() > end)
                throw new Error(`timed out after ${ms / 1000} s waiting for ${what}`);
            await sleep(100);
        }
    }

    // The console line matching `re` seen since `from` (an index in lines).
    seen(re, from = 0) { return this.lines.slice(from).find((l) => re.test(l.text)); }

    async waitForLine(re, ms = 30000, from = 0) {
        return this.until(`a console line like ${re}`, () => this.seen(re, from), ms);
    }

    // The game's answer about a UI object ("@Path") or a field ("Type.field").
    async inspect(query) {
        return this.eval(
            `typeof Module !== "undefined" && Module.calledRun && Module._busline_inspect ? ` +
                `JSON.parse(Module.ccall("busline_inspect", "string", ["string"], [${
                    JSON.stringify(query)}])) : null`,
        );
    }

    // Where an object's centre is in the page, once it is shown.
    async centreOf(objectPath, ms = 20000) {
        const o = await this.until(`${objectPath} on screen`, async () => {
            const a = await this.inspect(objectPath);
            return a && a.found && a.shown && a.w > 0 ? a : null;
        }, ms);
        const r = await this.eval(
            `(() => { const b = document.getElementById("canvas").getBoundingClientRect();` +
                ` return {x: b.left, y: b.top, w: b.width, h: b.height}; })()`,
        );
        return {x: r.x + (o.x + o.w / 2) * r.w, y: r.y + (o.y + o.h / 2) * r.h, object: o};
    }

    // A mouse click: the pointer moves there first, as a person's would.
    async click(x, y) {
        const {Input} = this.client;
        await Input.dispatchMouseEvent({type: 'mouseMoved', x, y});
        await sleep(50);
        await Input.dispatchMouseEvent(
            {type: 'mousePressed', x, y, button: 'left', buttons: 1, clickCount: 1});
        await sleep(80);
        await Input.dispatchMouseEvent(
            {type: 'mouseReleased', x, y, button: 'left', buttons: 0, clickCount: 1});
        await sleep(50);
    }

    async clickObject(objectPath) {
        const c = await this.centreOf(objectPath);
        await this.click(c.x, c.y);
        return c;
    }

    // Typing, one key press a character (keydown with its text, keyup).
    async type(text) {
        const {Input} = this.client;
        for (const ch of text) {
            const code = /[a-z]/i.test(ch) ? 'Key' + ch.toUpperCase() : '';
            await Input.dispatchKeyEvent(
                {type: 'keyDown', key: ch, code, text: ch, unmodifiedText: ch});
            await Input.dispatchKeyEvent({type: 'keyUp', key: ch, code});
            await sleep(30);
        }
    }

    // A phone: its screen in CSS pixels, its density, touch, and which way up.
    async emulatePhone({width, height, scale, landscape}) {
        await this.client.Emulation.setDeviceMetricsOverride({
            width,
            height,
            deviceScaleFactor: scale,
            mobile: true,
            screenOrientation: landscape ? {type: 'landscapePrimary', angle: 90} :
                                           {type: 'portraitPrimary', angle: 0},
        });
        await this.enableTouch();
    }

    async enableTouch() {
        await this.client.Emulation.setTouchEmulationEnabled({enabled: true, maxTouchPoints: 5});
    }

    // Touches: `points` lists {x, y, id} fingers; a start or move names those
    // down, an end those lifting (none: all of them).
    async touch(type, points) {
        await this.client.Input.dispatchTouchEvent({
            type,
            touchPoints:
                points.map((p) => ({x: p.x, y: p.y, id: p.id, radiusX: 4, radiusY: 4, force: 1})),
        });
    }

    async screenshot(file) {
        const {data} = await this.client.Page.captureScreenshot({format: 'png'});
        const png = Buffer.from(data, 'base64');
        if (file) fs.writeFileSync(file, png);
        return decodePng(png);
    }

    async close() { await this.client.close(); }
}

// PNG of 8-bit RGB or RGBA, not interlaced (what Chromium writes), to RGBA.
function decodePng(buf) {
    if (buf.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
    let pos = 8, width = 0, height = 0, type = 0;
    const idat = [];
    while (pos < buf.length) {
        const len = buf.readUInt32BE(pos);
        const kind = buf.toString('ascii', pos + 4, pos + 8);
        const body = buf.subarray(pos + 8, pos + 8 + len);
        if (kind === 'IHDR') {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            type = body[9];
            if (body[8] !== 8 || (type !== 2 && type !== 6) || body[12] !== 0)
                throw new Error('unsupported PNG layout');
        } else if (kind === 'IDAT')
            idat.push(body);
        else if (kind === 'IEND')
            break;
        pos += 12 + len;
    }
    const raw = zlib.inflateSync(Buffer.concat(idat));
    const bpp = type === 6 ? 4 : 3, stride = width * bpp;
    const out = Buffer.alloc(width * height * 4);
    let prev = Buffer.alloc(stride);
    for (let y = 0; y < height; ++y) {
        const f = raw[y * (stride + 1)];
        const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
        for (let i = 0; i < stride; ++i) {
            const a = i >= bpp ? line[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
            let v = 0;
            if (f === 1)
                v = a;
            else if (f === 2)
                v = b;
            else if (f === 3)
                v = (a + b) >> 1;
            else if (f === 4) {
                const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b),
                      pc = Math.abs(p - c);
                v = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            line[i] = (line[i] + v) & 255;
        }
        for (let x = 0; x < width; ++x) {
            out[(y * width + x) * 4] = line[x * bpp];
            out[(y * width + x) * 4 + 1] = line[x * bpp + 1];
            out[(y * width + x) * 4 + 2] = line[x * bpp + 2];
            out[(y * width + x) * 4 + 3] = bpp === 4 ? line[x * bpp + 3] : 255;
        }
        prev = line;
    }
    return {width, height, data: out};
}

const kCrcTable = Array.from({length: 256}, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});
function crc32(buf) {
    let c = 0xffffffff;
    for (const b of buf) c = kCrcTable[(c ^ b) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

// RGBA to PNG.
function encodePng({width, height, data}) {
    const raw = Buffer.alloc((width * 4 + 1) * height);
    for (let y = 0; y < height; ++y)
        data.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
    const chunk = (kind, body) => {
        const head = Buffer.alloc(8);
        head.writeUInt32BE(body.length, 0);
        head.write(kind, 4, 'ascii');
        const crc = Buffer.alloc(4);
        crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
        return Buffer.concat([head, body, crc]);
    };
    const ihdr = Buffer.alloc(13);
    ihdr.writeUInt32BE(width, 0);
    ihdr.writeUInt32BE(height, 4);
    ihdr[8] = 8;
    ihdr[9] = 6;
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk('IHDR', ihdr),
        chunk('IDAT', zlib.deflateSync(raw)),
        chunk('IEND', Buffer.alloc(0)),
    ]);
}

// Two pictures of one size side by side, and under them where they differ
// (black: alike; the brighter, the more different).
function sideBySide(a, b) {
    const w = a.width, h = a.height;
    const out = {width: w * 2, height: h * 2, data: Buffer.alloc(w * h * 16)};
    for (let y = 0; y < h; ++y)
        for (let x = 0; x < w; ++x) {
            const i = (y * w + x) * 4;
            let d = 0;
            for (let c = 0; c < 3; ++c) d = Math.max(d, Math.abs(a.data[i + c] - b.data[i + c]));
            const put = (ox, oy, r, g, bl) => {
                const o = ((y + oy) * w * 2 + x + ox) * 4;
                out.data[o] = r, out.data[o + 1] = g, out.data[o + 2] = bl, out.data[o + 3] = 255;
            };
            put(0, 0, a.data[i], a.data[i + 1], a.data[i + 2]);
            put(w, 0, b.data[i], b.data[i + 1], b.data[i + 2]);
            const v = Math.min(255, d * 4);
            put(0, h, v, d > 24 ? 0 : v, d > 24 ? 0 : v);
        }
    return out;
}

// Mean and spread of the luma of a region (pixels), for "is anything drawn".
function lumaStats(img, x0 = 0, y0 = 0, x1 = img.width, y1 = img.height) {
    let n = 0, sum = 0, sq = 0;
    const colours = new Set();
    for (let y = Math.max(0, Math.floor(y0)); y < Math.min(img.height, y1); ++y)
        for (let x = Math.max(0, Math.floor(x0)); x < Math.min(img.width, x1); ++x) {
            const i = (y * img.width + x) * 4;
            const l = 0.299 * img.data[i] + 0.587 * img.data[i + 1] + 0.114 * img.data[i + 2];
            sum += l;
            sq += l * l;
            ++n;
            if (colours.size < 4096)
                colours.add(
                    (img.data[i] >> 3) << 10 | (img.data[i + 1] >> 3) << 5 | img.data[i + 2] >> 3);
        }
    const mean = n ? sum / n : 0;
    return {
        mean,
        spread: n ? Math.sqrt(Math.max(0, sq / n - mean * mean)) : 0,
        colours: colours.size
    };
}

// The console lines that mean a GL or WebGL error.
function glErrors(lines) {
    return lines.filter(
        (l) =>
            /GL_INVALID|GL_OUT_OF_MEMORY|GL error|WebGL: |\bWebGL-.*(error|warning)|render: |CONTEXT_LOST|shader/i
                .test(
                    l.text,
                    ) &&
            // The game's information lines are no errors, though one names the renderer.
            !/^-- |^\[info\] /.test(l.text),
    );
}

module.exports = {
    serve,
    Browser,
    Page,
    decodePng,
    encodePng,
    sideBySide,
    lumaStats,
    glErrors,
    sleep,
    chromiumPath
};
