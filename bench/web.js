// The browser build's benchmark: frames per second of the gameplay scene in
// headless Chromium at 1280x720 (WebGL 2 on SwiftShader, the software
// renderer of a machine with no GPU), and what a player downloads, gzipped as
// a web server sends it.
//   node bench/web.js BUILD_WEB_DIR [SECONDS]
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const buildDir = path.resolve(process.argv[2] || 'build-web');
require('../tests/web/ready.js').ready(buildDir, ['busline.html']);
const {serve, Browser, sleep} = require('../tests/web/browser.js');
const {createProfile, startCareer} = require('../tests/web/flows.js');
const seconds = Number(process.argv[3] || 10);

function sizeOf(files) {
    let raw = 0, gzipped = 0;
    const rows = [];
    for (const f of files) {
        const body = fs.readFileSync(path.join(buildDir, f));
        const z = zlib.gzipSync(body, {level: 9}).length;
        raw += body.length;
        gzipped += z;
        rows.push(`  ${f.padEnd(24)} ${(body.length / 1e6).toFixed(2).padStart(6)} MB, gzipped ${
            (z / 1e6).toFixed(2).padStart(5)} MB`);
    }
    return {raw, gzipped, rows};
}

// What the page needs before the game starts, and what it fetches after.
function downloadSize() {
    const late = fs.existsSync(path.join(buildDir, 'fonts')) ?
        fs.readdirSync(path.join(buildDir, 'fonts')).map((f) => 'fonts/' + f) :
        [];
    return {
        first: sizeOf(['busline.html', 'busline.js', 'busline.wasm', 'busline.data']),
        late: sizeOf(late)
    };
}

// CPU seconds Chromium's processes have used so far, by process type ("gpu-process",
// "renderer", "browser", ...): Chromium and everything it started. A frame's cost
// in CPU time, unlike frames per second, hardly moves with what else the machine
// runs. Linux only; elsewhere it is empty.
function cpuByType(rootPid) {
    const stats = new Map();
    let entries = [];
    try {
        entries = fs.readdirSync('/proc').filter((e) => /^\d+$/.test(e));
    } catch (e) {
        return {};
    }
    for (const pid of entries) {
        try {
            const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
            const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            stats.set(
                Number(pid), {ppid: Number(f[1]), cpu: (Number(f[11]) + Number(f[12])) / 100});
        } catch (e) {
            // gone meanwhile
        }
    }
    const out = {};
    for (const [pid, st] of stats) {
        let p = pid;
        while (p > 1 && p !== rootPid) p = stats.has(p) ? stats.get(p).ppid : 0;
        if (p !== rootPid) continue;
        let type = 'browser';
        try {
            const m = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').match(/--type=([a-z-]+)/);
            if (m) type = m[1];
        } catch (e) {
            continue;
        }
        out[type] = (out[type] || 0) + st.cpu;
    }
    return out;
}

// Frames per second over `s` seconds, with the CPU milliseconds a frame took
// in Chromium's GPU process (SwiftShader draws there) and in the page's.
async function measure(page, browser, s) {
    const before = cpuByType(browser.process.pid);
    const started = Date.now();
    const r = await page.eval(kCountFrames(s));
    const after = cpuByType(browser.process.pid);
    const frames = r.fps * (Date.now() - started) / 1000;
    const perFrame = (type) => ((after[type] || 0) - (before[type] || 0)) * 1000 / frames;
    r.cost = 'gpu-process' in after ?
        `; CPU a frame: GPU process ${perFrame('gpu-process').toFixed(0)} ms, ` +
            `page ${perFrame('renderer').toFixed(0)} ms` :
        '';
    return r;
}

// Frames the page draws in `s` seconds, counted by the page's own animation
// frames (the game draws one in each).
const kCountFrames = (s) => `new Promise((done) => {
  let frames = 0, longest = 0, last = performance.now();
  const start = last;
  const tick = (now) => {
    ++frames;
    longest = Math.max(longest, now - last);
    last = now;
    if (now - start < ${s * 1000}) requestAnimationFrame(tick);
    else done({ fps: frames * 1000 / (now - start), longest });
  };
  requestAnimationFrame(tick);
})`;

// A page that only clears a 1280x720 WebGL 2 canvas each frame, until
// stopClearing(): what the browser's own presenting leaves for any game on
// this machine, measured in the same run.
const kClearOnly = `(() => {
  const c = document.createElement("canvas");
  c.width = 1280, c.height = 720;
  c.style.cssText = "position:fixed;left:0;top:0;width:1280px;height:720px";
  document.body.appendChild(c);
  const gl = c.getContext("webgl2", {alpha: false, antialias: false, depth: true});
  let n = 0, stop = false;
  const draw = () => {
    gl.clearColor((++n % 60) / 60, 0.3, 0.5, 1);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    if (!stop) requestAnimationFrame(draw);
  };
  requestAnimationFrame(draw);
  window.stopClearing = () => (stop = true);
  return 1;
})()`;

async function main() {
    const size = downloadSize();
    console.log(
        `download before the game starts: ${(size.first.raw / 1e6).toFixed(2)} MB, gzipped ${
            (size.first.gzipped / 1e6).toFixed(2)} MB (target 3 MB)`);
    for (const r of size.first.rows) console.log(r);
    console.log(`fetched once the game has started: ${
        (size.late.raw / 1e6).toFixed(2)} MB, gzipped ${(size.late.gzipped / 1e6).toFixed(2)} MB`);
    for (const r of size.late.rows) console.log(r);
    const server = await serve(buildDir);
    const browser = new Browser({width: 1280, height: 720});
    try {
        await browser.start();
        const page = await browser.newPage();
        await page.open('about:blank');
        await page.eval(kClearOnly);
        const floor = await measure(page, browser, Math.min(seconds, 5));
        await page.eval('stopClearing()');
        console.log(`a page that only clears its 1280x720 canvas: ${floor.fps.toFixed(1)} fps${
            floor.cost}`);
        const t0 = Date.now();
        await page.open(server.url + 'busline.html');
        await page.waitForLine(/Scene loaded: MainMenu/, 60000);
        console.log(
            `first menu frame ${((Date.now() - t0) / 1000).toFixed(1)} s after the page opened`);
        await createProfile(page, 'Bench');
        await startCareer(page);
        const canvas = await page.eval(
            `[document.getElementById("canvas").width, document.getElementById("canvas").height]`);
        await sleep(3000);  // the city's first frames build its batches
        const standing = await measure(page, browser, seconds);
        console.log(
            `gameplay at ${canvas[0]}x${canvas[1]}, the bus standing: ${
                standing.fps.toFixed(1)} fps, ` +
            `longest frame ${standing.longest.toFixed(0)} ms (target 30 fps)${standing.cost}`);
        // The engine on and the throttle held: the view moves through the city.
        await page.client.Input.dispatchKeyEvent(
            {type: 'keyDown', key: 'e', code: 'KeyE', text: 'e'});
        await page.client.Input.dispatchKeyEvent({type: 'keyUp', key: 'e', code: 'KeyE'});
        await sleep(500);
        await page.client.Input.dispatchKeyEvent(
            {type: 'keyDown', key: 'w', code: 'KeyW', text: 'w'});
        await sleep(3000);
        const driving = await measure(page, browser, seconds);
        await page.client.Input.dispatchKeyEvent({type: 'keyUp', key: 'w', code: 'KeyW'});
        const speed = (await page.inspect('VehicleController.speed')).value;
        console.log(
            `gameplay at ${canvas[0]}x${canvas[1]}, driving (${speed.toFixed(0)} km/h): ` +
            `${driving.fps.toFixed(1)} fps, longest frame ${driving.longest.toFixed(0)} ms${
                driving.cost}`);
    } finally {
        await browser.stop();
        browser.removeProfile();
        await server.close();
    }
}

main().catch((e) => {
    console.error(e);
    process.exit(1);
});
