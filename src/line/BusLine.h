#pragma once
// One line of the network: its number, colour and terminus, the stops it
// serves in order and the timetable measured for it, with the best result a
// player has driven on it.
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "platform/Component.h"

namespace busline {

class BusLine : public Component {
public:
    static void reflect(TypeBuilder<BusLine>& type);

    int number = 0;
    glm::vec4 colour{1.f};
    std::string terminus;
    std::vector<int> stops;  // indices into the city's stops (pick stops, then drop stops)
    std::vector<std::string> stopNames;
    std::vector<int> dueSeconds;  // departure from each stop (the last: arrival), from the start
    float lengthMetres = 0.f;
    int durationSeconds = 0;
    int bestStars = 0;  // 0: not driven yet
    int bestTotal = 0;

    // The key its best result is saved under.
    std::string bestKey() const { return "LineBest_" + std::to_string(number); }
    // Reads the saved best result; one that does not parse is ignored.
    void readBest();
};

}  // namespace busline
