#pragma once
// A shift on a bus line, in the gameplay scene: the bus starts in the bay of
// the line's first stop; the route guide leads from stop to stop; at each stop
// the player stops in the bay and opens the door, the riders for this stop get
// off and those waiting get on, each buying a ticket; closing the door leaves
// (early if need be, which costs). The HUD shows the next stop, its due time,
// the delay and the riders on board; at the last stop the shift report shows
// the income, the fines and the scores, and the best result is saved.
//
// It sits disabled in the gameplay scene and wakes only for a shift started
// from the menu (MainMenu.StartLine), so the missions are untouched. A
// timetable trial (TimetableTrial) also wakes it, measuring: it drives the
// line's stops with no riders, no HUD and no scores, and notes when the bus
// stood in each bay.
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "line/LinePlan.h"
#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Sequence.h"

namespace busline {

class BarChart;
class BusLine;
class CityGenerator;
class GameManager;
class Image;
class LineNetwork;
class RouteGuide;
class Text;
class VehicleController;

class LineService : public Component {
public:
    static void reflect(TypeBuilder<LineService>& type);

    // Scene set-up.
    Ref<GameManager> gameManager;  // absent in a trial
    Ref<CityGenerator> city;
    Ref<LineNetwork> network;
    Ref<SceneObject> bus;
    Ref<SceneObject> busDoor;  // where the door is on the bus
    Ref<RouteGuide> routeGuide;
    Ref<SceneObject> stops;  // the city's stops, whose mission points a shift hides
    Ref<SceneObject> pickPointTemplate;
    Ref<SceneObject> dropPointTemplate;
    // The roots a timetable trial keeps: the city, the bus and what moves with
    // it on the streets (traffic too, where there is any).
    std::vector<Ref<SceneObject>> trialObjects;
    int fare = 5;
    float bayRadius = 10.f;  // the door this close to the mark counts as in the bay
    // Comfort, felt only with riders on board: accelerations (m/s²) and jerk
    // (m/s³) above these cost in proportion; a hard stop and a door opened on
    // the move cost once each.
    float accelLimit = 2.0f;
    float lateralLimit = 2.6f;
    float jerkLimit = 4.0f;
    float hardStopDecel = 4.5f;
    float discomfortScale = 4.f;  // comfort points per (m/s² over the limit) second
    float jerkScale = 1.f;        // ... per (m/s³ over the limit) second
    float hardStopCost = 12.f;
    float movingDoorCost = 15.f;
    float finePoints = 20.f;  // rules points each fine in the shift costs
    // The HUD and the report.
    Ref<SceneObject> hud;
    Ref<Image> lineBadge;
    Ref<Text> lineNumberText;
    Ref<Text> nextStopText;
    Ref<Text> dueText;
    Ref<Text> delayText;
    Ref<Text> onBoardText;
    Ref<SceneObject> report;
    Ref<Text> reportTitle;
    Ref<Text> incomeText;
    Ref<Text> finesText;
    Ref<Text> punctualityText;
    Ref<Text> comfortText;
    Ref<Text> stopPositionText;
    Ref<Text> rulesText;
    Ref<Text> starsText;
    Ref<Text> bestText;
    Ref<BarChart> delayChart;

    // The shift.
    int lineIndex = -1;
    int lineNumber = 0;
    int nextStop = 0;  // index on the line of the stop to serve next
    float delaySeconds = 0.f;
    int onBoard = 0;
    int ticketsSold = 0;
    int income = 0;
    int fines = 0;      // the rule book's, in this shift
    int finesPaid = 0;  // what they cost
    float shiftSeconds = 0.f;
    float punctuality = 100.f;
    float comfort = 100.f;
    float stopPosition = 100.f;
    float rules = 100.f;
    float total = 0.f;
    int stars = 0;
    bool finished = false;
    bool atStop = false;        // the door opened in the bay and the bus has not left yet
    bool exchanging = false;    // riders getting off or on
    int hardStops = 0;          // felt by riders
    int doorsOnTheMove = 0;     // opened with riders on board
    float roughSeconds = 0.f;   // riders pushed harder than the limits
    std::vector<float> delays;  // at each departure (the last stop: arrival)
    std::vector<float> doorDistances;
    std::vector<int> waiting;  // riders waiting at each stop of the line
    // A trial.
    bool measuring = false;
    std::vector<int> trialStops;
    std::vector<float> arrivals;
    float trialMetres = 0.f;  // driven

    // The shift the next gameplay scene drives (from the menu), or none.
    static void request(int lineIndex);
    static void clearRequest();
    static std::optional<int> requested();
    // The one running in the current scene, or null.
    static LineService* running();

    // Report buttons.
    void DriveAgain();
    // The bay of the stop to serve next; null when the shift is over.
    SceneObject* nextBay() const;
    // Seconds until the next stop's due time (negative when late).
    float secondsToDue() const;
    SceneObject* driven() const { return bus.get(); }
    RouteGuide* guide() const { return routeGuide.get(); }

protected:
    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    struct Bay {
        Ref<SceneObject> root;
        Ref<SceneObject> boarding;  // walkers
        Ref<SceneObject> idle;
        Ref<SceneObject> alighting;
        glm::vec3 mark{0.f};  // where the door should stand
    };
    bool setUp();
    void fail(const std::string& why);
    void hideMissionPoints();
    void buildBays(const std::vector<CityStop>& cityStops);
    void placeBusAtFirstStop();
    void routeToNext();
    void watchComfort(float dt);
    void watchStops();
    void arrive();
    void depart();
    void finish();
    Sequence Exchange(int stop);
    void recomputeScores();
    double ruleFines() const;
    double ruleBookField(const char* name) const;
    void payPending();
    void refreshHud();
    void showReport();
    bool doorOpen() const;
    float doorDistanceTo(const Bay& bay) const;
    VehicleController* vehicle() const;
    int dueAt(int stop) const;

    std::vector<Bay> bays_;
    std::vector<int> due_;
    std::vector<std::string> names_;
    std::vector<Rider> riders_;
    std::vector<bool> aboard_;  // by rider
    double started_ = 0.0;
    double legStarted_ = 0.0;
    double finesAtStart_ = 0.0;
    double paidAtStart_ = 0.0;
    float lastDelay_ = 0.f;
    int pendingFare_ = 0;
    bool doorWasOpen_ = false;
    // Comfort: the motion of the last frame, smoothed.
    bool haveMotion_ = false;
    glm::vec3 lastForward_{0.f, 0.f, 1.f};
    float lastSpeed_ = 0.f;
    float accelLong_ = 0.f;
    float accelLat_ = 0.f;
    float jerk_ = 0.f;
    bool hardStopping_ = false;
    float discomfort_ = 0.f;
    SequenceHandle exchange_;
    glm::vec3 lastPosition_{0.f};
};

}  // namespace busline
