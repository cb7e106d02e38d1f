/*
 * Checks the process-wide answers of Device and Application, then the life of audio sources inside
 * an Engine. The memory override, opened addresses, quit request and listener volume are static
 * state that outlasts an engine, so tests set or reset what they rely on before checking it.
 * Application::Quit() reaches a live engine through the shared request. Audio time advances with
 * engine.frame(), so playing time is counted in frames of 1/60 s.
 */
#include "platform/device/Device.h"

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/audio/Audio.h"

namespace busline {
namespace {

TEST(DeviceTest, MemoryComesFromTheSystemUnlessOverridden) {
    const int os = Device::osMemoryMB();
    EXPECT_GT(os, 0);
    Device::overrideSystemMemoryMB(-1);
    EXPECT_EQ(Device::systemMemoryMB(), os);
    EXPECT_FALSE(Device::memoryOverridden());
    for (int mb : {0, 2049, 6001, 8192}) {
        Device::overrideSystemMemoryMB(mb);
        EXPECT_EQ(Device::systemMemoryMB(), mb);
    }
    // Clears the override just as -1 does, dropping the 8192 left by the loop. The 0 in the loop
    // is a real override: the sign decides.
    Device::overrideSystemMemoryMB(-5);
    EXPECT_EQ(Device::systemMemoryMB(), os);
}

TEST(DeviceTest, OnlyPlainWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool accepted;
    };
    // Accepted addresses have an http or https scheme in either letter case, a host after the
    // slashes, and no space, control or non-ASCII byte. An escaped space (%20) passes where a raw
    // one is refused.
    const Case cases[] = {
        {"https://busline.example.org/privacy", true},
        {"http://example.org", true},
        {"HTTPS://example.org/a?b=c&d=%20e#f", true},
        {"", false},
        {"https://", false},
        {"https:///path", false},
        {"ftp://example.org/file", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"market://details?id=x", false},
        {"--help", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--new-window", false},
        {"https://example.org/\t", false},
        {"https://example.org/\x7f", false},
        {"https://ex\xC3\xA4mple.org/", false},
        {"https://example.org/;$(touch%20/tmp/x)", true},  // harmless: no shell ever sees it
    };
    Log::setEcho(false);
    // The whole list of opened addresses is compared at the end, so it must start empty.
    Application::reset();
    Application::setRecordOnly(true);
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(Application::urlProblem(c.url).empty(), c.accepted);
        // Otherwise the refusal of one address would still be found when the next accepted one is
        // checked.
        Log::clear();
        Application::OpenURL(c.url);
        if (c.accepted) expected.push_back(c.url);
        bool refusedLine = false;
        // rfind() from position 0 can match nowhere but at the start, which makes this a
        // starts-with test.
        for (auto& l : Log::lines()) refusedLine |= l.text.rfind("OpenURL refused", 0) == 0;
        EXPECT_EQ(refusedLine, !c.accepted);
    }
    EXPECT_EQ(Application::openedUrls(), expected);
    // The refusal never writes raw control characters into the log.
    Log::clear();
    Application::OpenURL("https://example.org/\x1b[2J");
    ASSERT_FALSE(Log::lines().empty());
    EXPECT_EQ(Log::lines().back().text.find('\x1b'), std::string::npos);
    Log::setEcho(true);
}

TEST(DeviceTest, QuitAsksTheEngineToStop) {
    Log::setEcho(false);
    Application::reset();
    Engine engine;
    EXPECT_FALSE(Application::quitRequested());
    Application::Quit();
    EXPECT_TRUE(Application::quitRequested());
    EXPECT_TRUE(engine.quitRequested());
    Application::reset();
    Log::setEcho(true);
}

TEST(DeviceTest, HeadlessEnginesReportTheScriptedDefaults) {
    Device::overrideSystemMemoryMB(-1);
    {
        // With no override the engine reports 8192 whatever the machine has; the 3000 set before
        // the second engine is kept.
        Engine engine;
        EXPECT_EQ(Device::systemMemoryMB(), 8192);
        EXPECT_TRUE(Application::recordOnly());
    }
    Device::overrideSystemMemoryMB(3000);
    Engine engine;
    EXPECT_EQ(Device::systemMemoryMB(), 3000);
    Application::setTargetFrameRate(0);
    EXPECT_EQ(Application::targetFrameRate(), -1);
    Application::setTargetFrameRate(60);
    EXPECT_EQ(Application::targetFrameRate(), 60);
    Application::reset();
}

// ---- audio -------------------------------------------------------------------

TEST(AudioTest, SourcesCountPlaysAndEndWithTheirClip) {
    Log::setEcho(false);
    Engine engine;
    engine.loadEmpty();
    AudioSystem::setClipLength("chiss", 0.5);
    SceneObject& bus = engine.scene().createObject("Bus");
    auto* door = bus.addComponent<AudioSource>();
    door->clip = "chiss";
    door->Play();
    EXPECT_EQ(door->plays, 1);
    EXPECT_EQ(AudioSystem::activeSources(), std::vector<AudioSource*>{door});
    // 40 frames are about 0.67 s, past the end of the 0.5 s clip.
    for (int i = 0; i < 40; ++i) engine.frame(1.0 / 60.0);
    EXPECT_FALSE(door->isPlaying());
    EXPECT_TRUE(AudioSystem::activeSources().empty());

    auto* music = bus.addComponent<AudioSource>();
    music->loop = true;
    music->Play();
    engine.setTimeScale(0);  // a paused game still plays its music
    for (int i = 0; i < 200; ++i) engine.frame(1.0 / 60.0);
    EXPECT_TRUE(music->isPlaying());
    engine.setTimeScale(1);

    AudioListener::setVolume(0.25f);
    music->volume = 0.5f;
    // Listener and source volumes multiply: 0.25 * 0.5 = 0.125.
    EXPECT_FLOAT_EQ(music->effectiveVolume(), 0.125f);
    AudioListener::setVolume(3.f);
    EXPECT_EQ(AudioListener::volume(), 1.f);
    AudioListener::setVolume(1.f);

    // Hidden: it stops, and Play does not count.
    bus.setActive(false);
    EXPECT_FALSE(music->isPlaying());
    door->Play();
    EXPECT_EQ(door->plays, 1);
    // Play-on-awake plays each time it is shown.
    SceneObject& horn = engine.scene().createObject("Horn");
    // Hidden before the source is added, so playOnAwake is already set when the object is shown;
    // that showing gives the one play.
    horn.setActive(false);
    auto* h = horn.addComponent<AudioSource>();
    h->playOnAwake = true;
    horn.setActive(true);
    EXPECT_EQ(h->plays, 1);
    Log::setEcho(true);
}

}  // namespace
}  // namespace busline
