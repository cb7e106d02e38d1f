#pragma once
// The scenes the game's code loads by name. The gameplay scene answers to two
// names: the restart button has always loaded "GamePlay", while the menu and the
// water reset load "OpenWorldBus" (the build list maps one onto the other).
namespace busline::SceneNames {

inline constexpr const char* MainMenu = "MainMenu";
inline constexpr const char* OpenWorldBus = "OpenWorldBus";
inline constexpr const char* GamePlay = "GamePlay";

}  // namespace busline::SceneNames
