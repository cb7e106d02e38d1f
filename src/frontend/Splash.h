#pragma once
// The splash scene: two banners, a random loading panel, then the main menu.
#include <vector>

#include "platform/Component.h"

namespace busline {

class Splash : public Component {
public:
    static void reflect(TypeBuilder<Splash>& type);

    std::vector<Ref<SceneObject>> Loadings;

    void ShowRandomLoadingPanel();
    void StartLoadingProcess();
    void Welcome();
    void exit();

protected:
    void start() override;

private:
    Sequence LoadingProcess();
    Sequence welcome();
};

}  // namespace busline
