#pragma once
// The main window's routing table: what each notification, click and menu choice of the
// main window runs. A row is {type, stage, match, name, index family, guard, handler}.
//
//  - type: the notification type the row answers ("click", "selectchanged", ...; the
//    two arrow keys "valuechangedup"/"valuechangeddown" are "step", Left/Right "ring";
//    pop-up menu choices "menu");
//  - stage: rows of one type are tried stage by stage; within a stage the first row
//    whose name matches runs and ends that stage, then the next stage is tried (so a
//    stage of one row is a test made whatever matched before it);
//  - match: the whole name with case (Equal), its beginning (Prefix; "" matches every
//    name), or the whole name without case (NoCase);
//  - index: the family the sender's index belongs to. The index is the user data read
//    as a decimal number (0 when it is none); one outside its family (a channel the
//    model does not have, a speaker position 0) ignores the row. InputOutput reads the
//    input and the output from the name "option_ch_in%d_%d" instead;
//  - guard: ignored for bands 0 to 3 of channel 0 on models whose first four bands are
//    fixed.
//
// Adding a row is one line in MainWndRoutes.cpp, at its place among the rows of its
// type, naming a handler of ui/routes/.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Event.h"
#include "kit/controls/Menu.h"

class CMainWnd;
class EqualizerManager;
namespace kit {
class Control;
}

namespace routes {

enum class Match : std::uint8_t { Equal, Prefix, NoCase };
enum class Index : std::uint8_t { None, Channel, Pair, Band, Speaker, Slot, Group, Source, Point, InputOutput };

struct Context {
    CMainWnd& wnd;
    EqualizerManager& em;
    kit::Control* sender = nullptr;     // null for menu choices
    std::string name;                   // sender's name, or the menu item's name
    std::string userData;
    std::string type;                   // the notification type as sent
    int idx = 0;                        // the index of the row's family
    int input = 0;                      // InputOutput: the input number (1-based)
    int up = 0;                         // "step": 1 up, 0 down; "ring": 1 right, 0 left
    const kit::MenuCommandInfo* menu = nullptr;
};

using Handler = void (*)(Context&);

struct Route {
    const char* type;
    int stage;
    Match match;
    const char* name;
    Index index;
    bool guarded;
    Handler handler;
};

// The table, in routing order.
const std::vector<Route>& Table();

// Whether `name` matches the row's test.
bool Matches(const Route& r, std::string_view name);
// The index of a sender named `name` with `userData` for the row's family (and, for
// InputOutput, the input); false when it lies outside the family.
bool ResolveIndex(const Route& r, const std::string& name, const std::string& userData, int& idx, int& input);
// The four-band guard: true when an action on band `idx` must be ignored while
// `currentChannel` is current.
bool GuardBlocks(int idx, int currentChannel);

// Runs the rows of `type` for `ctx`; answers how many rows ran.
int Dispatch(std::string_view type, Context& ctx);

}  // namespace routes
