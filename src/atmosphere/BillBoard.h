#pragma once
// Keeps the object turned exactly as the main camera is (a copy of its world
// rotation, not a look-at), so every billboard stays parallel to the image plane.
#include "platform/Component.h"

namespace busline {

class BillBoard : public Component {
public:
    static void reflect(TypeBuilder<BillBoard>& type);

protected:
    void update() override;
};

}  // namespace busline
