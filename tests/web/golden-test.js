// The golden scenes drawn in headless Chromium (WebGL 2 on SwiftShader) must
// look like the native pictures under tests/render/golden: at most 1% of the
// pixels may differ by more than 24 in a channel (what the native test allows
// between rasterisers), and the mean difference over all channels stays at or
// under 2 levels. Rain streaks get 2.5%: their places come from a sin() hash
// whose low bits differ between GPUs. Measured on SwiftShader against
// llvmpipe, the scenes differ by 0.004-0.9% (rain 1.0-1.9%), means 0.06-1.73;
// without shadows they differ by 1.6-17.6% (means 2.3-13), without fog by 15%.
// The browser's pictures are left in BUILD_WEB_DIR/golden-web/, each beside
// the native one with where they differ under them (red: by more than 24) in
// NAME-compared.png.
//   node tests/web/golden-test.js BUILD_WEB_DIR
'use strict';

const fs = require('fs');
const path = require('path');


const kMaxDiffering = 0.01;
const kMaxDifferingInRain = 0.025;
const kRain = new Set(['gameplay_rainy', 'street_rain_fog']);
const kMaxMean = 2.0;

const buildDir = path.resolve(process.argv[2] || 'build-web');
require('./ready.js').ready(buildDir, ['goldens.html']);
const {serve, Browser, decodePng, encodePng, sideBySide} = require('./browser.js');

const outDir = path.join(buildDir, 'golden-web');

async function main() {
    fs.mkdirSync(outDir, {recursive: true});
    const started = Date.now();
    const server = await serve(buildDir);
    const browser = new Browser();
    let passed = 0, failed = 0;
    try {
        await browser.start();
        const page = await browser.newPage();
        await page.open(server.url + 'goldens.html');
        const list = await page.waitForLine(/^goldens:/, 60000);
        const names = list.text.replace(/^goldens:\s*/, '').split(/\s+/).filter(Boolean);
        // Each golden in a fresh page, as each native one runs in a process of its own.
        for (const name of names) {
            const from = page.lines.length;
            await page.open(server.url + 'goldens.html?' + encodeURIComponent(name));
            // Wait for this golden's own answer, not only for a "done": a loaded machine may
            // still deliver the previous page's last console lines after the new one opens.
            const answer = new RegExp(`^golden ${name}:`);
            await page.waitForLine(answer, 120000, from).catch(() => null);
            await page.waitForLine(/^golden done/, 30000, from).catch(() => null);
            const line = page.seen(answer, from);
            const m = line &&
                line.text.match(
                    /([\d.]+)% of pixels differ by more than 24, mean difference ([\d.]+)(.*)$/);
            const png =
                await page.eval(`Array.from(FS.readFile("/golden/${name}.png"))`).catch(() => null);
            if (png) {
                fs.writeFileSync(path.join(outDir, name + '.png'), Buffer.from(png));
                const native = path.join(__dirname, '..', 'render', 'golden', name + '.png');
                const a = decodePng(fs.readFileSync(native)), b = decodePng(Buffer.from(png));
                if (a.width === b.width && a.height === b.height)
                    fs.writeFileSync(
                        path.join(outDir, name + '-compared.png'), encodePng(sideBySide(a, b)));
            }
            const allowed = kRain.has(name) ? kMaxDifferingInRain : kMaxDiffering;
            const ok = m && Number(m[1]) / 100 <= allowed && Number(m[2]) <= kMaxMean && !m[3];
            console.log(
                `${ok ? 'ok  ' : 'FAIL'} ${line ? line.text : `golden ${name}: no answer`}`);
            ok ? ++passed : ++failed;
        }
    } catch (e) {
        console.log(`FAIL ${e.stack || e}`);
        ++failed;
    } finally {
        await browser.stop();
        browser.removeProfile();
        await server.close();
    }
    console.log(`golden test: ${
        ((Date.now() - started) / 1000).toFixed(0)} s, the browser's pictures in ${outDir}`);
    console.log(`${passed} passed, ${failed} failed`);
    process.exit(failed ? 1 : 0);
}

main();
