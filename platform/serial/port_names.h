#pragma once
// The program names its serial ports "COM1" to "COM4". Here they are /dev/ttyS0 to /dev/ttyS3,
// unless section PORTS of vkwin.ini names another device for the port (a modem on USB, say
// COM3=/dev/ttyUSB0, or a pseudo-terminal).

#include <string>
#include <string_view>

namespace serial {

// The device path for a port name (matched without regard to case); empty when the name is
// neither COM1..COM4 nor listed in vkwin.ini.
std::string devicePathForPort(std::string_view portName);

}  // namespace serial
