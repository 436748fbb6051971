#pragma once
// Engine-wide settings. They belong to the engine, not to a table: whoever switches one switches it for
// every cursor of the process. Defaults are those of a freshly loaded engine (all off); the program and
// `vkdb` switch Deleted and Exact on at start.

namespace xbase {

struct Settings {
    bool deleted = false;  // on: records marked deleted are invisible to navigation, counts and queries
    bool exact = false;    // on: "=" compares strings ignoring trailing blanks; off: prefix match
    bool century = false;  // on: DTOC and date texts use four-digit years
};

Settings settings();
void setSettings(const Settings& s);
void setDeleted(bool on);
void setExact(bool on);
void setCentury(bool on);

}  // namespace xbase
