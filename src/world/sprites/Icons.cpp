// The UI's icons, on a square: white unless they need colour of their own, so
// a widget's tint colours them.
#include <cmath>

#include "platform/graphics/SpriteLibrary.h"

namespace busline {

namespace {
constexpr float kPi = 3.14159265f;
const glm::vec4 kWhite = rgb(255, 255, 255);
// For details inside a white shape, such as the house door, the gear's hub and the keyhole, which
// would vanish if painted white.
const glm::vec4 kDim = rgb(80, 80, 80);
const glm::vec4 kPedal = rgb(60, 62, 66), kPedalRib = rgb(120, 122, 128);

// Returns a fresh sprite for each caller to draw on. The shape stays in the left half, up to 0.5,
// so the waves or the cross fit beside it.
Sprite speaker() {
    Sprite s;
    s.rect({0.12f, 0.38f}, {0.3f, 0.62f}, kWhite);
    s.polygon({{0.12f, 0.5f}, {0.5f, 0.15f}, {0.5f, 0.85f}}, kWhite);
    return s;
}

}  // namespace

// Points are fractions of the square, with y growing downwards. Within an icon each call paints
// over the earlier ones, so details such as dots, doors and ribbons come last.
BUSLINE_SPRITES(Icons) {
    library.add("circle", Sprite().circle({0.5f, 0.5f}, 0.5f, kWhite, 48));
    // At 0.48, where the tip starts, the disc is still about 0.27 wide to each side and the
    // triangle only 0.24, so its upper corners stay hidden in the disc.
    library.add("marker", Sprite()
                              .circle({0.5f, 0.35f}, 0.3f, kWhite)
                              .polygon({{0.26f, 0.48f}, {0.74f, 0.48f}, {0.5f, 0.95f}}, kWhite)
                              .circle({0.5f, 0.35f}, 0.12f, rgb(60, 60, 60)));
    // The two discs differ by 0.1 in radius, which leaves the darker one showing as the coin's
    // rim.
    library.add("coin", Sprite()
                            .circle({0.5f, 0.5f}, 0.48f, rgb(230, 170, 30))
                            .circle({0.5f, 0.5f}, 0.38f, rgb(255, 205, 60))
                            .star({0.5f, 0.52f}, 0.22f, rgb(230, 165, 25)));
    library.add("cash", Sprite()
                            .rect({0.05f, 0.25f}, {0.95f, 0.75f}, rgb(70, 170, 90))
                            .circle({0.5f, 0.5f}, 0.15f, rgb(200, 240, 200)));
    library.add("fuel", Sprite()
                            .rect({0.2f, 0.15f}, {0.65f, 0.9f}, kWhite)
                            .rect({0.28f, 0.25f}, {0.57f, 0.45f}, rgb(60, 60, 60))
                            .line({0.65f, 0.35f}, {0.82f, 0.5f}, kWhite, 0.07f)
                            .line({0.82f, 0.5f}, {0.82f, 0.8f}, kWhite, 0.07f));
    library.add("pause", Sprite()
                             .rect({0.25f, 0.2f}, {0.42f, 0.8f}, kWhite)
                             .rect({0.58f, 0.2f}, {0.75f, 0.8f}, kWhite));
    library.add("play", Sprite().polygon({{0.3f, 0.2f}, {0.8f, 0.5f}, {0.3f, 0.8f}}, kWhite));
    library.add("close", Sprite()
                             .line({0.25f, 0.25f}, {0.75f, 0.75f}, kWhite, 0.12f)
                             .line({0.75f, 0.25f}, {0.25f, 0.75f}, kWhite, 0.12f));
    // The two strokes share the point at 0.42, 0.75, and so must the end of one and the start of
    // the other if the tick is reshaped.
    library.add("check", Sprite()
                             .line({0.2f, 0.55f}, {0.42f, 0.75f}, kWhite, 0.12f)
                             .line({0.42f, 0.75f}, {0.82f, 0.28f}, kWhite, 0.12f));
    // The selection mark of a chosen option: a white tick on a green disc.
    library.add("tick", Sprite()
                            .circle({0.5f, 0.5f}, 0.5f, rgb(64, 199, 107), 32)
                            .line({0.26f, 0.52f}, {0.44f, 0.7f}, kWhite, 0.11f)
                            .line({0.44f, 0.7f}, {0.76f, 0.32f}, kWhite, 0.11f));
    library.add("arrow_left",
                Sprite().polygon({{0.7f, 0.15f}, {0.7f, 0.85f}, {0.2f, 0.5f}}, kWhite));
    library.add("arrow_right",
                Sprite().polygon({{0.3f, 0.15f}, {0.8f, 0.5f}, {0.3f, 0.85f}}, kWhite));
    library.add("arrow_up", Sprite().polygon({{0.15f, 0.7f}, {0.5f, 0.2f}, {0.85f, 0.7f}}, kWhite));
    library.add("arrow_down",
                Sprite().polygon({{0.15f, 0.3f}, {0.85f, 0.3f}, {0.5f, 0.8f}}, kWhite));
    // The shaft starts at 0.4, inside the head that ends at 0.45, so no seam opens between them.
    library.add("back", Sprite()
                            .polygon({{0.45f, 0.2f}, {0.45f, 0.8f}, {0.12f, 0.5f}}, kWhite)
                            .rect({0.4f, 0.42f}, {0.88f, 0.58f}, kWhite));
    library.add("home", Sprite()
                            .polygon({{0.1f, 0.5f}, {0.5f, 0.12f}, {0.9f, 0.5f}}, kWhite)
                            .rect({0.22f, 0.5f}, {0.78f, 0.88f}, kWhite)
                            .rect({0.42f, 0.62f}, {0.58f, 0.88f}, kDim));
    // The arc covers 1.7 pi, or 306 degrees, and leaves its gap at the top. It starts at about
    // 0.68, 0.26, which lies inside the triangle, so the arrowhead sits on that end; a change to
    // the start angle has to move the triangle too.
    library.add("restart", Sprite()
                               .arc({0.5f, 0.5f}, 0.3f, -kPi * 0.3f, kPi * 1.4f, kWhite, 0.1f, 24)
                               .polygon({{0.62f, 0.1f}, {0.9f, 0.3f}, {0.6f, 0.42f}}, kWhite));
    Sprite gear;
    // Eight thick lines, 45 degrees apart, run out from the centre to 0.42. The disc of radius 0.3
    // painted after them covers their inner parts, and the remaining 0.12 of each shows as a
    // tooth.
    for (int i = 0; i < 8; ++i) {
        const float a = i * kPi / 4;
        gear.line({0.5f, 0.5f}, {0.5f + std::cos(a) * 0.42f, 0.5f + std::sin(a) * 0.42f}, kWhite,
                  0.14f);
    }
    gear.circle({0.5f, 0.5f}, 0.3f, kWhite).circle({0.5f, 0.5f}, 0.12f, kDim);
    library.add("settings", std::move(gear));
    Sprite soundOn = speaker();
    // Both waves are centred on the middle of the cone's open edge and span 0.8 radians, about 46
    // degrees, above and below the level. They reach 0.68 and 0.82 across.
    for (float r : {0.18f, 0.32f}) soundOn.arc({0.5f, 0.5f}, r, -0.8f, 0.8f, kWhite, 0.06f, 12);
    library.add("sound_on", std::move(soundOn));
    library.add("sound_off", speaker()
                                 .line({0.6f, 0.35f}, {0.88f, 0.65f}, kWhite, 0.07f)
                                 .line({0.88f, 0.35f}, {0.6f, 0.65f}, kWhite, 0.07f));
    // Each stem overlaps the right edge of its note head: the first head ends at 0.44 and its stem
    // covers 0.4 to 0.45. The slanted line joins the stems at the top.
    library.add("music", Sprite()
                             .circle({0.32f, 0.75f}, 0.12f, kWhite)
                             .circle({0.72f, 0.68f}, 0.12f, kWhite)
                             .rect({0.4f, 0.2f}, {0.45f, 0.75f}, kWhite)
                             .rect({0.8f, 0.15f}, {0.85f, 0.68f}, kWhite)
                             .line({0.42f, 0.22f}, {0.83f, 0.15f}, kWhite, 0.08f));
    library.add("star", Sprite().star({0.5f, 0.55f}, 0.48f, rgb(255, 215, 40)));
    // Same centre and size as the full star, so swapping one for the other doesn't shift the
    // picture.
    library.add("star_empty", Sprite().star({0.5f, 0.55f}, 0.48f, rgb(120, 120, 120)));
    // The angles from pi to 2 pi give the upper half of the ring, and its centre is level with the
    // body's top edge at 0.42, so both ends of the shackle meet the body.
    library.add("lock", Sprite()
                            .arc({0.5f, 0.42f}, 0.2f, kPi, 2 * kPi, kWhite, 0.08f, 16)
                            .rect({0.22f, 0.42f}, {0.78f, 0.88f}, kWhite)
                            .circle({0.5f, 0.62f}, 0.07f, kDim));
    const glm::vec4 spoke = rgb(50, 50, 55);
    // The wheel keeps its own dark colours. The single red mark at the top of the rim makes a
    // turned wheel easy to tell from a straight one.
    library.add("steering_wheel", Sprite()
                                      .ring({0.5f, 0.5f}, 0.43f, rgb(40, 40, 45), 0.1f, 48)
                                      .circle({0.5f, 0.5f}, 0.12f, rgb(60, 60, 65))
                                      .line({0.5f, 0.5f}, {0.1f, 0.5f}, spoke, 0.08f)
                                      .line({0.5f, 0.5f}, {0.9f, 0.5f}, spoke, 0.08f)
                                      .line({0.5f, 0.5f}, {0.5f, 0.92f}, spoke, 0.08f)
                                      .rect({0.46f, 0.04f}, {0.54f, 0.12f}, rgb(220, 60, 50)));
    Sprite gas;
    gas.rect({0.22f, 0.05f}, {0.78f, 0.95f}, kPedal, 0.08f);
    // The ribs are 0.05 high and 0.16 apart, the first at 0.15 and the last ending at 0.84, so all
    // five stay on the plate, which ends at 0.95.
    for (int i = 0; i < 5; ++i)
        gas.rect({0.3f, 0.15f + i * 0.16f}, {0.7f, 0.2f + i * 0.16f}, kPedalRib);
    library.add("pedal_gas", std::move(gas));
    // Wide where the other pedal is tall, so the two differ by outline as well as by name. The
    // last of its three ribs ends at 0.77, above the plate's edge at 0.9.
    Sprite brake;
    brake.rect({0.1f, 0.3f}, {0.9f, 0.9f}, kPedal, 0.08f);
    for (int i = 0; i < 3; ++i)
        brake.rect({0.2f, 0.4f + i * 0.16f}, {0.8f, 0.45f + i * 0.16f}, kPedalRib);
    library.add("pedal_brake", std::move(brake));
    library.add("horn", Sprite()
                            .polygon({{0.15f, 0.5f}, {0.75f, 0.15f}, {0.75f, 0.85f}}, kWhite)
                            .rect({0.08f, 0.4f}, {0.25f, 0.6f}, kWhite));
    library.add("door", Sprite()
                            .outline({0.25f, 0.1f}, {0.75f, 0.92f}, kWhite, 0.07f)
                            .line({0.5f, 0.1f}, {0.5f, 0.92f}, kWhite, 0.05f));
    library.add("engine", Sprite()
                              .ring({0.5f, 0.55f}, 0.33f, kWhite, 0.08f, 32)
                              .rect({0.45f, 0.08f}, {0.55f, 0.5f}, kWhite));
    library.add("camera", Sprite()
                              .rect({0.1f, 0.3f}, {0.9f, 0.8f}, kWhite, 0.06f)
                              .rect({0.35f, 0.2f}, {0.6f, 0.3f}, kWhite)
                              .circle({0.5f, 0.55f}, 0.16f, rgb(70, 70, 70)));
    Sprite bus;
    bus.rect({0.05f, 0.2f}, {0.95f, 0.75f}, rgb(250, 195, 30), 0.06f);
    // Windows are 0.15 wide with gaps of 0.05; the fourth ends at 0.85, inside the body's edge at
    // 0.95.
    for (int i = 0; i < 4; ++i)
        bus.rect({0.1f + i * 0.2f, 0.28f}, {0.25f + i * 0.2f, 0.45f}, rgb(60, 80, 100));
    // The wheels come after the body because they overlap it: their tops are at 0.68 and the body
    // ends at 0.75.
    bus.circle({0.25f, 0.78f}, 0.1f, rgb(30, 30, 30)).circle({0.75f, 0.78f}, 0.1f, rgb(30, 30, 30));
    library.add("bus", std::move(bus));
    // The shoulders are an upper half disc whose top is at 0.57. The head ends at 0.46, and the
    // gap of 0.11 keeps the two apart at small sizes.
    library.add("person", Sprite()
                              .circle({0.5f, 0.28f}, 0.18f, kWhite)
                              .segment({0.5f, 0.95f}, 0.38f, kPi, 2 * kPi, kWhite, 20));
    library.add("male", Sprite()
                            .ring({0.42f, 0.58f}, 0.25f, kWhite, 0.08f, 24)
                            .line({0.6f, 0.4f}, {0.85f, 0.15f}, kWhite, 0.08f)
                            .polygon({{0.62f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.38f}}, kWhite));
    library.add("female", Sprite()
                              .ring({0.5f, 0.38f}, 0.25f, kWhite, 0.08f, 24)
                              .line({0.5f, 0.63f}, {0.5f, 0.95f}, kWhite, 0.08f)
                              .line({0.36f, 0.8f}, {0.64f, 0.8f}, kWhite, 0.08f));
    library.add(
        "info",
        Sprite().circle({0.5f, 0.22f}, 0.08f, kWhite).rect({0.42f, 0.38f}, {0.58f, 0.85f}, kWhite));
    // With y downwards, the angles from 0 to pi give the lower half of the disc: a bowl with a
    // flat rim at 0.2 and its bottom at 0.5. The stem starts at 0.45 to overlap it.
    library.add("trophy", Sprite()
                              .segment({0.5f, 0.2f}, 0.3f, 0, kPi, rgb(255, 205, 60), 20)
                              .rect({0.44f, 0.45f}, {0.56f, 0.75f}, rgb(230, 170, 30))
                              .rect({0.3f, 0.75f}, {0.7f, 0.88f}, rgb(230, 170, 30)));
    // The lid overlaps the box by 0.02 and the ribbon runs over both, so it has to stay last.
    library.add("gift", Sprite()
                            .rect({0.15f, 0.4f}, {0.85f, 0.9f}, rgb(220, 70, 80))
                            .rect({0.1f, 0.3f}, {0.9f, 0.42f}, rgb(240, 90, 100))
                            .rect({0.45f, 0.3f}, {0.55f, 0.9f}, rgb(255, 220, 80)));
    library.add("video", Sprite()
                             .rect({0.08f, 0.25f}, {0.68f, 0.75f}, kWhite, 0.06f)
                             .polygon({{0.68f, 0.5f}, {0.92f, 0.28f}, {0.92f, 0.72f}}, kWhite));
    library.add("map", Sprite()
                           .rect({0.1f, 0.15f}, {0.9f, 0.85f}, rgb(230, 225, 200))
                           .line({0.1f, 0.6f}, {0.9f, 0.4f}, rgb(120, 120, 130), 0.08f)
                           .line({0.45f, 0.15f}, {0.55f, 0.85f}, rgb(120, 120, 130), 0.06f));
    library.add("logo", Sprite()
                            .rect({0.05f, 0.05f}, {0.95f, 0.95f}, rgb(250, 195, 30), 0.2f)
                            .rect({0.2f, 0.25f}, {0.8f, 0.6f}, rgb(40, 60, 90))
                            .circle({0.32f, 0.75f}, 0.09f, rgb(40, 40, 40))
                            .circle({0.68f, 0.75f}, 0.09f, rgb(40, 40, 40)));
}

}  // namespace busline
