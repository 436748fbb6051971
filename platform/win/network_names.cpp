#include <cctype>

#include "platform/win/network_cards.h"

namespace win {

bool isPlainInterfaceName(const std::string& name) {
    constexpr std::size_t maxLength = 15;  // the kernel's name buffer holds 16 bytes with the zero
    if (name.empty() || name.size() > maxLength || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == ':' || std::isspace(u) || u < 0x20 || u == 0x7F) {
            return false;
        }
    }
    return true;
}

bool mediumForLinkType(unsigned linkType, std::uint32_t& result) {
    switch (linkType) {
        case 1:  // Ethernet, and wireless cards that show themselves as Ethernet
            result = medium::Ethernet;
            return true;
        case 6:
        case 800:  // token ring
            result = medium::TokenRing;
            return true;
        case 774:
            result = medium::Fddi;
            return true;
        case 15:   // frame-relay DLCI
        case 256:  // SLIP
        case 257:
        case 271:  // X.25
        case 512:  // PPP
        case 513:  // Cisco HDLC
        case 770:  // frame-relay access device
            result = medium::Wan;
            return true;
        case 773:
            result = medium::LocalTalk;
            return true;
        case 7:
            result = medium::ArcnetRaw;
            return true;
        case 19:
            result = medium::Atm;
            return true;
        case 783:
            result = medium::Irda;
            return true;
        case 24:
            result = medium::Ieee1394;
            return true;
        case 32:
            result = medium::InfiniBand;
            return true;
        case 768:    // IP in IP
        case 769:    // IPv6 in IPv6
        case 776:    // IPv6 in IPv4
        case 778:    // GRE
        case 823:    // GRE over IPv6
        case 65534:  // no link layer (tun)
            result = medium::Tunnel;
            return true;
        case 772:
            result = medium::Loopback;
            return true;
        default:
            return false;
    }
}

bool parseHardwareAddress(const std::string& text, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (text.empty()) {
        return true;
    }
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // Pairs of hexadecimal digits joined by colons: "xx", "xx:xx", ...
    if ((text.size() + 1) % 3 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const int high = hex(text[i]);
        const int low = hex(text[i + 1]);
        if (high < 0 || low < 0 || (i + 2 < text.size() && text[i + 2] != ':')) {
            bytes.clear();
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return true;
}

}  // namespace win
