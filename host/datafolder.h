// lv's data folder: the engine's Program Directory when lv is given no --dir,
// and where lvman writes the manual's databases by default.
#pragma once
#include <cstdlib>
#include <string>

namespace lvhost {

// $XDG_DATA_HOME/lorvane, else ~/.local/share/lorvane.
inline std::string dataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/lorvane";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/lorvane";
}

}  // namespace lvhost
