// The sprite library: named vector drawings, first registration wins.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Log.h"
#include "platform/graphics/SpriteLibrary.h"

namespace busline {
namespace {

// An unknown name gives a null pointer, not a substitute, so a caller must check before using the
// result. Names are matched with their case: "Badge" does not find "badge".
TEST(SpriteLibrary, FindsWhatWasAddedAndNothingElse) {
    SpriteLibrary library;
    EXPECT_FALSE(library.known("badge"));
    EXPECT_EQ(library.find("badge"), nullptr);
    ASSERT_TRUE(library.add("badge", Sprite(2.f).rect({0, 0}, {1, 1}, rgb(255, 0, 0))));
    ASSERT_TRUE(library.known("badge"));
    EXPECT_FLOAT_EQ(library.find("badge")->aspect, 2.f);
    EXPECT_FALSE(library.known("Badge"));
    EXPECT_FALSE(SpriteLibrary::instance().known("badge")) << "a local library stays local";
}

// The two sprites differ in aspect and in number of shapes, so both checks show which one was
// kept: 2 and one circle, not 1 and none.
TEST(SpriteLibrary, ANameTakenKeepsItsFirstSprite) {
    SpriteLibrary library;
    Log::clear();
    ASSERT_TRUE(library.add("badge", Sprite(2.f).circle({0.5f, 0.5f}, 0.5f, rgb(0, 0, 255))));
    EXPECT_FALSE(library.add("badge", Sprite(1.f)));
    const Sprite* kept = library.find("badge");
    ASSERT_NE(kept, nullptr);
    EXPECT_FLOAT_EQ(kept->aspect, 2.f);
    EXPECT_EQ(kept->shapes.size(), 1u);
    // The refused add must log one error with the quoted name; the successful one logs none.
    EXPECT_EQ(std::count_if(Log::lines().begin(), Log::lines().end(),
                            [](const LogLine& l) {
                                return l.level == LogLevel::Error &&
                                       l.text.find("\"badge\"") != std::string::npos;
                            }),
              1);
}

}  // namespace
}  // namespace busline
