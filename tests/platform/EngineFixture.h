#pragma once
// A headless engine on an empty scene, with the log muted and cleared: the
// starting point of the platform tests that build their scene in code.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Engine.h"
#include "platform/Log.h"

namespace busline {

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
        engine = std::make_unique<Engine>();
        engine->loadEmpty();
    }
    void TearDown() override {
        engine.reset();
        Log::setEcho(true);
    }
    Scene& scene() { return engine->scene(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(1.0 / 60.0);
    }
    std::unique_ptr<Engine> engine;
};

}  // namespace busline
