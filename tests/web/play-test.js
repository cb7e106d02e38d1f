// The game in headless Chromium, as a player meets it: the page loads, a
// profile is made with the mouse and the keyboard (while the browser refuses
// to store the first copies of the save), a career mission starts, and the
// gameplay frame is drawn with its HUD, which answers several fingers at once;
// a reload and a browser restart find the profile kept; then the page on a
// phone: its canvas, pixel budget, sound, tilt steering and upright screen.
// The font for Chinese, Japanese and Korean arrives after the start; lost or
// broken, it leaves stand-ins and a log line, and the game goes on.
//   node tests/web/play-test.js BUILD_WEB_DIR [SHOTS_DIR]
'use strict';

const fs = require('fs');
const path = require('path');

const buildDir = path.resolve(process.argv[2] || 'build-web');
require('./ready.js').ready(buildDir, ['busline.html']);
const {serve, Browser, lumaStats, glErrors, sleep} = require('./browser.js');
const {createProfile, startCareer} = require('./flows.js');

const shotsDir = path.resolve(process.argv[3] || path.join(buildDir, 'browser-test'));
const failures = [];
let passed = 0;

function check(ok, what) {
    if (ok) {
        ++passed;
        console.log(`ok   ${what}`);
    } else {
        failures.push(what);
        console.log(`FAIL ${what}`);
    }
    return ok;
}

async function makeProfile(page) {
    // The first copies of the save to the browser's storage are refused, as a
    // full disk would: the game must say so and try again until one goes in.
    await page.eval(`(() => {
    let refusals = 2;
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (...args) {
      if (refusals > 0 && this.name === "FILE_DATA") {
        --refusals;
        throw new DOMException("the test refuses this copy", "QuotaExceededError");
      }
      return put.apply(this, args);
    };
  })()`);
    const from = page.lines.length;
    await page.clickObject('@NamePanel/Card/NameField');
    await page.type('Marta');
    // The game takes the keys in at its next frames, which a busy machine spaces out.
    const typed = await page
                      .until('the name in its field', async () =>
                          (await page.inspect('InputField.text')).value === 'Marta', 10000)
                      .catch(() => false);
    check(typed, 'the name is typed into its field');
    await createProfile(page);
    const refused =
        await page
            .waitForLine(/the browser refused to store the save \(QuotaExceededError/, 15000, from)
            .catch(() => null);
    check(refused, 'a refused copy of the save is logged');
    const again =
        await page.waitForLine(/the browser stores the save again/, 20000, from).catch(() => null);
    check(again, 'the refused copy is retried until the browser takes it');
}

async function checkGameplayFrame(page) {
    await sleep(1500);  // a few frames of the city
    const img = await page.screenshot(path.join(shotsDir, 'gameplay.png'));
    const all = lumaStats(img);
    check(
        all.spread > 20 && all.colours > 200,
        `the gameplay frame is drawn (spread ${all.spread.toFixed(1)}, ${all.colours} colours)`);
    await checkDrawn(page, img, [
        '@HUD/ControlBtns/Race', '@HUD/ControlBtns/Brake', '@HUD/StartEngineBtn',
        '@HUD/DoorOpenBTn', '@HUD/Minimap', '@HUD/PauseBtn'
    ]);
}

// Each widget is drawn where the game lays it out in the canvas: a frame
// drawn at another size than the canvas's would leave some blank or cut off.
// `scale` is the screenshot's pixels per CSS pixel.
async function checkDrawn(page, img, widgets, scale = 1, where = '') {
    const canvas = await page.eval(
        `(() => { const b = document.getElementById("canvas").getBoundingClientRect(); return {x: b.left, y: b.top, w: b.width, h: b.height}; })()`,
    );
    for (const widget of widgets) {
        const o = await page.inspect(widget);
        const x0 = canvas.x + o.x * canvas.w, y0 = canvas.y + o.y * canvas.h;
        const s = lumaStats(
            img, x0 * scale, y0 * scale, (x0 + o.w * canvas.w) * scale,
            (y0 + o.h * canvas.h) * scale);
        check(
            o.shown && s.spread > 12, `${widget} is drawn${where} (spread ${s.spread.toFixed(1)})`);
    }
}

async function tap(page, point, id) {
    await page.touch('touchStart', [{...point, id}]);
    await sleep(120);
    await page.touch('touchEnd', []);
    await sleep(200);
}

const shown = async (page, what) => (await page.inspect(what)).shown;

// Taps on the engine and door buttons; then one finger holds the throttle
// pedal while another closes the door.
async function drive(page) {
    await page.enableTouch();
    const engine = await page.centreOf('@HUD/StartEngineBtn');
    const race = await page.centreOf('@HUD/ControlBtns/Race');
    await tap(page, engine, 1);
    await page
        .until(
            'the engine', async () => (await page.inspect('VehicleController.engineRunning')).value,
            5000)
        .catch(() => null);
    check(
        (await page.inspect('VehicleController.engineRunning')).value === true,
        'a tap on the engine button starts the engine');
    await tap(page, await page.centreOf('@HUD/DoorOpenBTn'), 2);
    const opened = await page.until('the door', () => shown(page, '@HUD/DoorCloseBTn'), 5000)
                       .catch(() => false);
    check(opened, 'a tap on the door button opens the door');
    const close = await page.centreOf('@HUD/DoorCloseBTn');
    await page.touch('touchStart', [{...race, id: 3}]);
    await sleep(300);
    await page.touch('touchStart', [{...race, id: 3}, {...close, id: 4}]);
    await sleep(120);
    // Only the door's finger lifts: a touch end names the points it releases.
    await page.touch('touchEnd', [{...close, id: 4}]);
    const closed =
        await page.until('the door to close', () => shown(page, '@HUD/DoorOpenBTn'), 5000)
            .catch(() => false);
    check(closed, 'another finger closes the door while one holds the pedal');
    check(
        (await page.inspect('@HUD/ControlBtns/Race.PedalButton.pressed')).value === true,
        'the throttle pedal stays held through the other finger\'s tap');
    await sleep(1500);
    const speed = (await page.inspect('VehicleController.speed')).value;
    check(speed > 1, `the held pedal drives the bus (${speed.toFixed(1)} km/h)`);
    await page.touch('touchEnd', []);
    await sleep(200);
    check(
        (await page.inspect('@HUD/ControlBtns/Race.PedalButton.pressed')).value === false,
        'lifting the finger lets the pedal go');
}

// The same page on a phone: the canvas keeps 16:9 inside a wider screen and
// draws at most ~1.5 million pixels at a density of 3; tilting the phone
// steers in the tilt scheme; held upright it asks to be turned and pauses.
async function phone(page, url) {
    const screen = {width: 844, height: 390, scale: 3};
    await page.emulatePhone({...screen, landscape: true});
    await page.open(url);
    await page.waitForLine(/Scene loaded: MainMenu/, 60000, page.opened);
    const box = await page.eval(
        `(() => { const c = document.getElementById("canvas"), b = c.getBoundingClientRect();
    return {x: b.left, y: b.top, w: b.width, h: b.height, bw: c.width, bh: c.height}; })()`);
    check(
        Math.abs(box.w / box.h - 16 / 9) < 0.01 && screen.height - box.h <= 1 &&
            Math.abs(box.x - (screen.width - box.w) / 2) <= 1,
        `the canvas keeps 16:9, centred (${box.w}x${box.h} at ${box.x} on ${screen.width}x${
            screen.height})`);
    check(
        box.bw * box.bh <= 1.5e6 * 1.01 && box.bw > box.w,
        `at density ${screen.scale} the canvas draws ${box.bw}x${box.bh} = ${
            (box.bw * box.bh / 1e6).toFixed(2)} million pixels`);
    const audioState =
        `Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none"`;
    const audioBefore = await page.eval(audioState);
    await tap(page, await page.centreOf('@MainMenuScreen/PlayButton'), 1);
    const audioAfter = await page
                           .until(
                               'sound',
                               async () => {
                                   const state = await page.eval(audioState);
                                   return state === 'running' && state;
                               },
                               3000)
                           .catch(() => page.eval(audioState));
    check(
        audioBefore === 'suspended' && audioAfter === 'running',
        `sound starts at the first touch (${audioBefore}, then ${audioAfter})`);
    const from = page.lines.length;
    await tap(page, await page.centreOf('@ModeSelection/CareerMode'), 1);
    await page.waitForLine(/Scene loaded: OpenWorldBus/, 30000, from);
    await page.until(
        'the HUD', async () => (await page.inspect('@HUD/ControlBtns/Race')).shown, 10000);

    // The scheme button goes through buttons, tilt, steering wheel.
    const scheme = await page.centreOf('@HUD/ControlBtns/ControlSchemeBtn');
    await tap(page, scheme, 1);
    await tap(page, scheme, 1);
    const listening =
        await page.until('the page to listen to the tilt', () => page.eval('tilt.listening'), 5000)
            .catch(() => false);
    check(listening, 'choosing the tilt scheme has the page listen to the device\'s orientation');
    const {DeviceOrientation} = page.client;
    // The steering wheel turns at its own pace: the angle is read once it
    // settles where the tilt points, or after a few seconds.
    const steerWith = async (beta, settled) => {
        await DeviceOrientation.setDeviceOrientationOverride({alpha: 0, beta, gamma: 0});
        const angle = async () => (await page.inspect('VehicleController.steerAngle')).value;
        return page
            .until(
                `the wheel to follow a tilt of ${beta}°`,
                async () => {
                    const a = await angle();
                    return settled(a) ? {a} : null;
                },
                5000)
            .then((r) => r.a, angle);
    };
    const right = await steerWith(20, (a) => a > 1);
    const left = await steerWith(-20, (a) => a < -1);
    const level = await steerWith(0, (a) => Math.abs(a) < 1);
    check(
        right > 1 && left < -1 && Math.abs(level) < Math.abs(right),
        `tilting the phone steers (${right.toFixed(1)}°, ${left.toFixed(1)}°, then ${
            level.toFixed(1)}°)`);
    await DeviceOrientation.clearDeviceOrientationOverride();
    const img = await page.screenshot(path.join(shotsDir, 'phone.png'));
    await checkDrawn(
        page, img,
        ['@HUD/PauseBtn', '@HUD/Minimap', '@HUD/DoorOpenBTn', '@HUD/ControlBtns/ControlSchemeBtn'],
        screen.scale, ' on the phone');

    await page.emulatePhone(
        {width: screen.height, height: screen.width, scale: screen.scale, landscape: false});
    await sleep(500);
    check(
        await page.eval(`getComputedStyle(document.getElementById("rotate")).display !== "none"`),
        'held upright, the page asks to turn the phone');
    const paused = await page.until('the pause panel', () => shown(page, '@PausePanel'), 5000)
                       .catch(() => false);
    check(paused, 'held upright, the game pauses');
    await page.screenshot(path.join(shotsDir, 'phone-upright.png'));
}

// The font for Chinese, Japanese and Korean is not part of the first
// download: it arrives once the game has started.
async function checkLateFont(page) {
    const started = page.lines.findIndex((l) => /Scene loaded:/.test(l.text));
    const arrived =
        await page.waitForLine(/the font for other scripts has arrived/, 30000).catch(() => null);
    check(
        started >= 0 && arrived && page.lines.indexOf(arrived) > started,
        'the font for other scripts arrives once the game has started');
}

// A font that cannot be fetched is logged, and the game plays on without it.
async function checkLostFont(page) {
    const lost =
        await page
            .waitForLine(/the font for other scripts could not be fetched/, 20000, page.opened)
            .catch(() => null);
    check(lost, 'a font that cannot be fetched is logged');
    await page.clickObject('@MainMenuScreen/PlayButton');
    await page
        .until(
            'the mode selection', async () => (await page.inspect('@ModeSelection')).shown, 10000)
        .catch(() => null);
    const exceptions = page.lines.slice(page.opened).filter((l) => l.type === 'exception');
    check(
        (await page.inspect('@ModeSelection')).shown && exceptions.length === 0,
        'without that font the menu still answers, with no script error' +
            exceptions.map((l) => '\n     ' + l.text).join(''));
}

// A font that arrives as something else (an error page sent as the file) is
// not read as a font: the characters stay stand-ins and the game goes on.
async function checkBrokenFont(url) {
    const browser = new Browser();
    try {
        await browser.start();
        const page = await browser.newPage();
        await page.answerWith('*/fonts/*', '<html><body>Not here</body></html>');
        await page.open(url);
        await page.waitForLine(/the font for other scripts has arrived/, 60000);
        await page.clickObject('@NamePanel/Card/NameField');
        await page.type('Li 王');
        const warned = await page.waitForLine(/UI: no usable .*wqy/, 10000).catch(() => null);
        await page
            .until('the name in its field', async () =>
                (await page.inspect('InputField.text')).value === 'Li 王', 10000)
            .catch(() => null);
        const typed = (await page.inspect('InputField.text')).value;
        const exceptions = page.lines.filter((l) => l.type === 'exception');
        check(
            warned && typed === 'Li 王' && exceptions.length === 0,
            `a font file that is no font is refused and the name field goes on (${
                JSON.stringify(typed)})` +
                exceptions.map((l) => '\n     ' + l.text).join(''));
        await page.close();
    } finally {
        await browser.stop();
        browser.removeProfile();
    }
}

async function checkProfileKept(page, when) {
    await page.waitForLine(/Scene loaded: MainMenu/, 60000, page.opened);
    const name = await page
                     .until(
                         'the profile box',
                         async () => {
                             const n = await page.inspect('@ProfileBox/Name');
                             return n && n.found && n.shown ? n : null;
                         },
                         10000)
                     .catch(() => null);
    check(
        name && name.text === 'Marta',
        `${when} the profile is kept (${name ? JSON.stringify(name.text) : 'no profile box'})`);
    check(!(await page.inspect('@NamePanel')).shown, `${when} the wizard does not open again`);
}

async function main() {
    fs.mkdirSync(shotsDir, {recursive: true});
    const started = Date.now();
    const server = await serve(buildDir);
    const browser = new Browser();
    let page;
    try {
        await browser.start();
        page = await browser.newPage();
        await page.open(server.url + 'busline.html');
        await page.waitForLine(/Scene loaded: MainMenu/, 60000);
        check(
            true,
            `the page loads to the main menu (${((Date.now() - started) / 1000).toFixed(1)} s)`);
        // SwiftShader draws on the processor: the page says what it trades.
        check(
            page.lines.some((l) => /draws on the processor: the 3D view at \d+ %/.test(l.text)),
            'a software renderer draws the 3D view smaller, and the page says so');
        await checkLateFont(page);
        await makeProfile(page);
        await startCareer(page);
        await checkGameplayFrame(page);
        await drive(page);
        const errors = glErrors(page.lines);
        check(errors.length === 0, 'no GL error' + errors.map((l) => '\n     ' + l.text).join(''));
        const exceptions = page.lines.filter((l) => l.type === 'exception');
        check(
            exceptions.length === 0,
            'no script error' + exceptions.map((l) => '\n     ' + l.text).join(''));

        await page.reload();
        await checkProfileKept(page, 'after a reload');
        await page.screenshot(path.join(shotsDir, 'after-reload.png'));
        await page.close();
        await browser.stop();

        await browser.start();
        page = await browser.newPage();
        await page.blockUrls(['*/fonts/*']);
        await page.open(server.url + 'busline.html');
        await checkProfileKept(page, 'after a browser restart');
        await checkLostFont(page);
        await page.blockUrls();
        await phone(page, server.url + 'busline.html');
        await checkBrokenFont(server.url + 'busline.html');
    } catch (e) {
        check(false, String(e && e.stack || e));
        if (page)
            fs.writeFileSync(
                path.join(shotsDir, 'console.txt'),
                page.lines.map((l) => `${l.type} ${l.text}`).join('\n'));
    } finally {
        if (page) await page.close().catch(() => {});
        await browser.stop();
        browser.removeProfile();
        await server.close();
    }
    console.log(`browser test: ${((Date.now() - started) / 1000).toFixed(0)} s, screenshots in ${
        shotsDir}`);
    console.log(`${passed} passed, ${failures.length} failed`);
    process.exit(failures.length ? 1 : 0);
}

main();
