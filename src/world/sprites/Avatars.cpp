// The player's avatars ("avatar_0" .. "avatar_7"): a head and shoulders in a
// round frame, each with its own colours, hair, glasses or beard.
#include <cmath>
#include <string>

#include "platform/graphics/SpriteLibrary.h"

namespace busline {

namespace {
constexpr float kPi = 3.14159265f;

enum class Hair { Short, Long, Bun, Cap, Bald, Curly, Spiky, Ponytail };

// The table in AvatarLooks order fills these fields by position, so a new field or a changed order
// must be matched in each row there. The hair colour also paints the beard, which is why the bald
// look still has one.
struct AvatarLook {
    glm::vec4 background, skin, hair, shirt;
    Hair style;
    bool glasses, beard;
};

// Across from the centre line, down from the top: the face is drawn about
// the middle of its square.
SpritePoint at(float across, float down) {
    return {0.5f + across, down};
}

// Shapes are painted in call order, each over the ones before: backdrop, shirt, neck, hair behind
// the head, head, hair in front, then the face. Moving a call changes what covers what.
Sprite avatar(const AvatarLook& a) {
    Sprite s;
    s.circle(at(0, 0.5f), 0.5f, a.background, 48);
    // The shirt is a disc centred at 1.12 with radius 0.42, so it runs from 0.70 down to 1.54; the
    // clip cuts it at the bottom of the square.
    s.clip(at(-0.5f, 0), at(0.5f, 1));
    // Shoulders.
    s.circle(at(0, 1.12f), 0.42f, a.shirt, 40);
    s.rect(at(-0.06f, 0.62f), at(0.06f, 0.76f), a.skin);
    // Hair behind the head has to come before the face disc. It is 0.24 wide to each side against
    // the face's 0.22, so at the cheeks a strip of 0.02 shows.
    if (a.style == Hair::Long || a.style == Hair::Ponytail)
        s.rect(at(-0.24f, 0.32f), at(0.24f, a.style == Hair::Long ? 0.72f : 0.55f), a.hair, 0.08f);
    s.circle(at(0, 0.42f), 0.22f, a.skin, 40);
    // Down is positive, so the angles from pi to 2 pi sweep over the top of the head. The radius
    // is 0.01 more than the face's, so no skin shows above the hair.
    const auto crown = [&] { s.segment(at(0, 0.42f), 0.23f, kPi, 2 * kPi, a.hair, 24); };
    switch (a.style) {
        case Hair::Short:
        case Hair::Long:
        case Hair::Ponytail:
            crown();
            s.rect(at(-0.23f, 0.36f), at(-0.16f, 0.46f), a.hair);
            if (a.style == Hair::Ponytail) s.circle(at(0.25f, 0.3f), 0.07f, a.hair, 16);
            break;
        case Hair::Bun:
            crown();
            // The bun spans 0.06 to 0.24 and the crown's top is at 0.19, so the two overlap and
            // read as one shape.
            s.circle(at(0, 0.15f), 0.09f, a.hair, 20);
            break;
        case Hair::Cap:
            s.segment(at(0, 0.4f), 0.235f, kPi, 2 * kPi, rgb(200, 50, 50), 24);
            s.rect(at(-0.02f, 0.36f), at(0.32f, 0.41f), rgb(170, 40, 40), 0.02f);
            break;
        case Hair::Bald:
            break;
        case Hair::Curly:
            // Nine puffs go from the left side (i = 0) over the top (i = 4) to the right (i = 8).
            // Neighbours are about 0.08 apart and 0.15 across, so they merge without gaps.
            for (int i = 0; i < 9; ++i) {
                const float ang = kPi + i * kPi / 8;
                s.circle(at(std::cos(ang) * 0.2f, 0.38f + std::sin(ang) * 0.2f), 0.075f, a.hair,
                         14);
            }
            break;
        case Hair::Spiky:
            // The spikes are 0.1 wide at the base and 0.08 apart, so they overlap; the crown
            // painted after them hides their flat bases.
            for (int i = 0; i < 6; ++i) {
                const float u = -0.2f + i * 0.08f;
                s.polygon({at(u - 0.05f, 0.3f), at(u + 0.05f, 0.3f), at(u + 0.01f, 0.13f)}, a.hair);
            }
            crown();
            break;
    }
    if (a.beard) s.segment(at(0, 0.46f), 0.2f, 0.1f, kPi - 0.1f, a.hair, 20);
    for (float side : {-1.f, 1.f}) s.circle(at(side * 0.08f, 0.42f), 0.025f, rgb(40, 30, 30), 12);
    if (a.glasses)
        for (float side : {-1.f, 1.f})
            s.ring(at(side * 0.08f, 0.42f), 0.055f, rgb(30, 30, 40), 0.015f, 16);
    // The mouth comes after the beard so that it lies on top, and turns pale there to stand out
    // from the hair colour.
    s.arc(at(0, 0.47f), 0.08f, 0.35f, kPi - 0.35f, a.beard ? rgb(250, 240, 235) : rgb(150, 60, 60),
          0.02f, 12);
    s.circle(at(-0.14f, 0.49f), 0.03f, rgb(240, 140, 140, 0.5f), 12);
    s.circle(at(0.14f, 0.49f), 0.03f, rgb(240, 140, 140, 0.5f), 12);
    s.endClip();
    return s;
}
}  // namespace

BUSLINE_SPRITES(Avatars) {
    const AvatarLook looks[] = {
        {rgb(120, 180, 240), rgb(246, 208, 170), rgb(90, 60, 35), rgb(220, 70, 60), Hair::Short,
         false, false},
        {rgb(250, 190, 110), rgb(205, 150, 110), rgb(30, 25, 20), rgb(60, 110, 200), Hair::Long,
         false, false},
        {rgb(150, 215, 150), rgb(140, 95, 65), rgb(20, 20, 20), rgb(240, 200, 60), Hair::Curly,
         false, false},
        {rgb(230, 150, 190), rgb(250, 220, 190), rgb(230, 190, 90), rgb(130, 80, 170), Hair::Bun,
         true, false},
        {rgb(170, 160, 230), rgb(225, 180, 140), rgb(120, 70, 40), rgb(50, 160, 120), Hair::Cap,
         false, true},
        {rgb(250, 225, 120), rgb(110, 75, 50), rgb(40, 30, 25), rgb(230, 110, 40), Hair::Bald, true,
         true},
        {rgb(140, 210, 220), rgb(240, 200, 165), rgb(180, 60, 40), rgb(70, 70, 90), Hair::Spiky,
         false, false},
        {rgb(240, 170, 150), rgb(195, 140, 100), rgb(60, 40, 30), rgb(40, 130, 200), Hair::Ponytail,
         false, false},
    };
    // The number in the name is the row's place in the table, so inserting or reordering rows
    // gives existing names another face.
    int i = 0;
    for (const AvatarLook& look : looks) library.add("avatar_" + std::to_string(i++), avatar(look));
}

}  // namespace busline
