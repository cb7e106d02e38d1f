#pragma once
// Builds the gameplay city when the scene loads: streets (also the route
// guide's road graph), blocks of buildings, pavements, trees, street lights, a
// park with a lake, the fuel station and the bus stops, all from `seed`. It
// must come first in the scene file so that its creation step runs before
// the gameplay controller's: it fills the controller's point lists and the
// bus's preset drop-off.
//
// Stops are copies of the scene's templates: a pick point (with its waiting
// and boarding people), a drop point (with its alighting people), a shelter
// and the navigation-marker zones. The fuel station and the lake are the
// scene's own objects, moved into place.
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "world/CityPlan.h"

namespace busline {

class GameManager;

class CityGenerator : public Component {
public:
    static void reflect(TypeBuilder<CityGenerator>& type);

    int seed = 1;
    int pickPointCount = 8;
    int dropPointCount = 8;
    Ref<GameManager> gameManager;
    Ref<SceneObject> stops;  // parent of the points and their zones
    Ref<SceneObject> pickPointTemplate;
    Ref<SceneObject> dropPointTemplate;
    Ref<SceneObject> shelterTemplate;
    Ref<SceneObject> pickHudTemplate;
    Ref<SceneObject> dropHudTemplate;
    Ref<SceneObject> fuelStation;  // placed on the fuel block's street
    Ref<SceneObject> water;        // the lake's trigger zone and surface
    // Weather material slots to copy onto every surface of the scene whose
    // material is the slot's sunny one (snowy roads, roofs and grass...).
    std::vector<Ref<SceneObject>> weatherSlots;
    // Some walks go round two neighbouring blocks, over the street between
    // them by its crossings; for cities whose traffic keeps the crossings.
    bool crossingWalks = false;

    // What the last generation made, for the developer overlay and tests.
    std::vector<Ref<SceneObject>> nightLights;
    std::vector<Ref<SceneObject>> roadNodes;
    std::vector<Ref<SceneObject>> idleSpawnPoints;
    int objectCount = 0;
    float generationMilliseconds = 0.f;

    const CityPlan& plan() const { return plan_; }
    // The plan the present fields make, before the city is built if need be
    // (checks of scene data that name its junctions).
    const CityPlan& plannedCity();

protected:
    void awake() override;

private:
    void generate();
    void buildRoads(SceneObject& city);
    void buildBlocks(SceneObject& city);
    void buildStreetFurniture(SceneObject& city);
    void buildPark(SceneObject& city, const CityBlock& block);
    void buildLake(SceneObject& city);
    void buildEdge(SceneObject& city);
    void buildStops();
    void buildFuelStation();
    void buildWalkways();
    void wireOthers();
    void dressForWeather();

    CityPlan plan_;
    bool planned_ = false;
    int plannedFor_[3] = {0, 0, 0};           // seed and stop counts
    std::vector<Ref<SceneObject>> walkways_;  // objects carrying PathPeople
};

}  // namespace busline
