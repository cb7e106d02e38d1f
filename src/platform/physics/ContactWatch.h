#pragma once
// Keeps count of the solid things its object runs into: each contact that
// begins with an object of the given name (or anything, when no name is
// given) counts once, however long the two keep touching. A script or a log
// reads how often a driven bus scraped a lamp post or a wall, and where.
#include <string>

#include <glm/vec3.hpp>

#include "platform/Component.h"

namespace busline {

class ContactWatch : public Component {
public:
    static void reflect(TypeBuilder<ContactWatch>& type);

    std::string name;  // of the other party (or one of its parents); empty: any
    int count = 0;
    std::string lastWith;  // the other party's name
    glm::vec3 lastAt{0.f};  // where they met

    void reset();

protected:
    void update() override;
};

}  // namespace busline
