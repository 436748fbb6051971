#include "platform/serial/port_names.h"

#include "platform/ini/ini_file.h"

namespace serial {

std::string devicePathForPort(std::string_view portName) {
    const ini::IniFile settings = ini::IniFile::load(ini::vkwinIniPath());
    if (auto configured = settings.value("PORTS", portName); configured && !configured->empty()) {
        return *configured;
    }
    if (portName.size() == 4 && ini::equalsNoCase(portName.substr(0, 3), "COM") && portName[3] >= '1' &&
        portName[3] <= '4') {
        return "/dev/ttyS" + std::string(1, static_cast<char>(portName[3] - 1));
    }
    return {};
}

}  // namespace serial
