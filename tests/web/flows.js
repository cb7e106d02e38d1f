// What a player does in the page, step by step, for the browser tests and the
// benchmark: the first launch's profile wizard, and the way to a career
// mission. Every press is a pointer or key event where the game shows the
// widget.
'use strict';

// The wizard from its first panel; with no name, the one typed already stays.
async function createProfile(page, name = null) {
    if (name !== null) {
        await page.clickObject('@NamePanel/Card/NameField');
        await page.type(name);
    }
    await page.clickObject('@NamePanel/Card/NextButton');
    await page.clickObject('@GenderPanel/Card/Options/Female');
    await page.clickObject('@GenderPanel/Card/NextButton');
    await page.clickObject('@AvatarPanel/Card/Options/Avatar3');
    await page.clickObject('@AvatarPanel/Card/NextButton');
    await page.clickObject('@FlagPanel/Card/Options/Flag_JP');
    await page.clickObject('@FlagPanel/Card/NextButton');
    await page.clickObject('@SummaryPanel/Card/NextButton');
}

async function startCareer(page) {
    const from = page.lines.length;
    await page.clickObject('@MainMenuScreen/PlayButton');
    await page.clickObject('@ModeSelection/CareerMode');
    await page.waitForLine(/Scene loaded: OpenWorldBus/, 30000, from);
    await page.until(
        'the HUD', async () => (await page.inspect('@HUD/ControlBtns/Race')).shown, 10000);
}

module.exports = {
    createProfile,
    startCareer
};
