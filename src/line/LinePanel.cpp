/*
 * Shows the city's lines as menu rows and passes the chosen one on to the shift. Open() builds the
 * network, fills the rows and shows the panel; Choose() turns a row index into a line and requests
 * it from LineService. A row and its line share the same index, so the two lists must stay in
 * step. When there is no line, say() logs the reason and shows it for a few seconds.
 */
#include "line/LinePanel.h"

#include <cmath>
#include <cstdio>

#include "line/BusLine.h"
#include "line/LineNetwork.h"
#include "line/LineService.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/ui/Widgets.h"

namespace busline {

namespace {

// Null when the child or its Text is missing, so a row may leave out parts of the layout.
Text* textOf(SceneObject& row, const char* child) {
    SceneObject* o = row.findChild(child);
    return o ? o->getComponent<Text>() : nullptr;
}

}  // namespace

bool LinePanel::Open() {
    // Building on each opening also reads the best results again, so a result saved since the last
    // visit shows up.
    if (!network || !network->Build()) {
        say(network && !network->message.empty() ? network->message : LineNetwork::kNoLine);
        return false;
    }
    fill();
    if (message) message->gameObject().setActive(false);
    if (panel) panel->setActive(true);
    return true;
}

bool LinePanel::Choose(int index) {
    if (!network) return false;
    // Only a network that was never built is built here. Rebuilding would replace the lines the
    // player is choosing from.
    if (!network->built) network->Build();
    BusLine* line = network->line(index);
    if (!line) {
        Log::warning("Line panel: there is no line " + std::to_string(index));
        if (network->lines.empty()) say(LineNetwork::kNoLine);
        return false;
    }
    LineService::request(index);
    return true;
}

void LinePanel::Back() {
    if (panel) panel->setActive(false);
    if (modeSelection) modeSelection->setActive(true);
}

// Needs a network, which Open() has checked. Spare rows are hidden, and lines beyond the last row
// are not shown.
void LinePanel::fill() {
    for (size_t i = 0; i < rows.size(); ++i) {
        SceneObject* row = rows[i].get();
        if (!row) continue;
        BusLine* line = network->line(int(i));
        row->setActive(line != nullptr);
        if (!line) continue;
        if (SceneObject* badge = row->findChild("Badge")) {
            if (auto* img = badge->getComponent<Image>()) img->color = line->colour;
            if (Text* n = textOf(*badge, "Number")) n->text = std::to_string(line->number);
        }
        if (Text* t = textOf(*row, "Title"))
            t->text = "Line " + std::to_string(line->number) + " to " + line->terminus;
        if (Text* t = textOf(*row, "Stops")) {
            std::string s;
            for (size_t k = 0; k < line->stopNames.size(); ++k)
                s += (k ? "  -  " : "") + line->stopNames[k];
            t->text = s;
        }
        if (Text* t = textOf(*row, "Info")) {
            char buf[96];
            // A line of 8 stops, 5400 m and 750 s reads "8 stops   5.4 km   12:30".
            std::snprintf(buf, sizeof buf, "%zu stops   %.1f km   %d:%02d", line->stops.size(),
                          double(line->lengthMetres) / 1000.0, line->durationSeconds / 60,
                          line->durationSeconds % 60);
            t->text = buf;
        }
        if (Text* t = textOf(*row, "Best"))
            t->text = line->bestStars > 0 ? "Best: " + std::to_string(line->bestStars) +
                                                " stars (" + std::to_string(line->bestTotal) + ")"
                                          : "Not driven yet";
    }
}

void LinePanel::say(const std::string& text) {
    Log::info(text);
    if (!message) return;
    message->text = text;
    message->gameObject().setActive(true);
    // The earlier timer must stop first. With 4 s per message, one shown 3 s after another would
    // otherwise disappear after 1 s.
    hideMessage_.stop();
    hideMessage_ = startSequence(HideMessage());
}

Sequence LinePanel::HideMessage() {
    co_await wait(messageSeconds);
    // Checked again after the wait, as the text may have gone in the meantime.
    if (message) message->gameObject().setActive(false);
}

BUSLINE_REGISTER(LinePanel) {
    type.field(BUSLINE_MEMBER(network))
        .field(BUSLINE_MEMBER(panel))
        .field(BUSLINE_MEMBER(modeSelection))
        .field(BUSLINE_MEMBER(rows))
        .field(BUSLINE_MEMBER(message))
        .field(BUSLINE_MEMBER(messageSeconds))
        .op(BUSLINE_MEMBER(Open))
        .op(BUSLINE_MEMBER(Choose))
        .op(BUSLINE_MEMBER(Back));
}

}  // namespace busline
