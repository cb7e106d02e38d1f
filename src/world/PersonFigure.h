#pragma once
// A friendly low-poly person built from primitives (head, hair, body, arms,
// legs) under a "Figure" child, with a walk cycle that swings the limbs while
// the object moves. Colours come from `look`; a negative look is drawn from
// where the person first appears, so a crowd copied from one template still
// varies.
#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class PersonFigure : public Component {
public:
    static void reflect(TypeBuilder<PersonFigure>& type);

    int look = -1;
    bool seated = false;
    float swingDegrees = 32.f;  // limb swing at full stride
    float strideRate = 3.2f;    // radians of the cycle per metre walked

    void setLook(int value);

protected:
    void awake() override;
    void update() override;

private:
    void build();
    void paint();
    void linkStandIn();
    Ref<SceneObject> standIn_;  // the flat outline drawn for it far away
    Ref<SceneObject> figure_, legL_, legR_, armL_, armR_;
    Ref<SceneObject> skin_[1], shirt_[3], trousers_[2], hair_[1];
    glm::vec3 lastPosition_{0.f};
    float phase_ = 0.f;
    float swing_ = 0.f;
};

}  // namespace busline
