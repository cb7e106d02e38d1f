// A second engine beside the running one, as a timetable trial uses it: a
// scene file prepared before anything in it awakes, and the first engine
// current again once the second is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace busline {
namespace {

class AwakeProbe : public Component {
public:
    static void reflect(TypeBuilder<AwakeProbe>& type);
    static int awoken;
    int value = 0;

protected:
    void awake() override { awoken += value; }
};
int AwakeProbe::awoken = 0;
BUSLINE_REGISTER(AwakeProbe) {
    type.field(BUSLINE_MEMBER(value));
}

TEST(SecondEngineTest, PreparesTheSceneBeforeItAwakesAndHandsBackTheFirst) {
    Log::setEcho(false);
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("second-engine-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << R"({"objects": [
        {"name": "Kept", "components": [{"type": "AwakeProbe", "value": 1}]},
        {"name": "Hidden", "components": [{"type": "AwakeProbe", "value": 10}]},
        {"name": "Changed", "components": [{"type": "AwakeProbe", "value": 100}]}]})";
    Engine first;
    first.loadEmpty("first");
    {
        EngineOptions options;
        options.simulationOnly = true;
        Engine second(options);
        EXPECT_EQ(&Engine::current(), &second);
        AwakeProbe::awoken = 0;
        bool prepared = false;
        ASSERT_TRUE(second.loadFile(file.string(), "trial", -1, [&](Scene& scene) {
            prepared = true;
            // Read, not started: nothing has awoken yet.
            EXPECT_EQ(AwakeProbe::awoken, 0);
            scene.find("Hidden")->setActive(false);
            scene.find("Changed")->getComponent<AwakeProbe>()->value = 1000;
        }));
        EXPECT_TRUE(prepared);
        EXPECT_EQ(AwakeProbe::awoken, 1 + 1000);
        second.frame();
        EXPECT_EQ(second.scene().name(), "trial");
    }
    EXPECT_EQ(&Engine::current(), &first);
    EXPECT_EQ(first.scene().name(), "first");
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace busline
