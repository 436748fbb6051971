#include "platform/win/linux_network.h"

#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace win {

namespace fs = std::filesystem;

namespace {

bool readLine(const fs::path& file, std::string& line, std::uint32_t& error) {
    std::ifstream in(file);
    if (!in.is_open()) {
        error = errno != 0 ? static_cast<std::uint32_t>(errno) : ENOENT;
        return false;
    }
    line.clear();
    std::getline(in, line);
    return true;
}

bool readNumber(const fs::path& file, unsigned long& value) {
    std::string line;
    std::uint32_t error = 0;
    if (!readLine(file, line, error)) {
        return false;
    }
    const auto result = std::from_chars(line.data(), line.data() + line.size(), value);
    return result.ec == std::errc() && result.ptr == line.data() + line.size();
}

class LinuxCard : public CardDevice {
public:
    LinuxCard(fs::path dir, std::string name, int socket)
        : dir_(std::move(dir)), name_(std::move(name)), socket_(socket) {}
    ~LinuxCard() override { close(socket_); }
    LinuxCard(const LinuxCard&) = delete;
    LinuxCard& operator=(const LinuxCard&) = delete;

    bool mediumInUse(std::uint32_t& medium, std::uint32_t& error) override {
        unsigned long linkType = 0;
        if (!readNumber(dir_ / "type", linkType)) {
            ifreq request = makeRequest();
            if (ioctl(socket_, SIOCGIFHWADDR, &request) != 0) {
                error = static_cast<std::uint32_t>(errno);
                return false;
            }
            linkType = request.ifr_hwaddr.sa_family;
        }
        if (!mediumForLinkType(static_cast<unsigned>(linkType), medium)) {
            error = EOPNOTSUPP;
            return false;
        }
        return true;
    }

    bool answersStatistics(std::uint32_t medium, std::uint32_t& error) override {
        const char* counter = medium == medium::Ethernet ? "collisions" : "tx_errors";
        unsigned long value = 0;
        if (!readNumber(dir_ / "statistics" / counter, value)) {
            error = errno != 0 ? static_cast<std::uint32_t>(errno) : EIO;
            return false;
        }
        return true;
    }

    bool permanentAddress(std::uint32_t, std::vector<std::uint8_t>& address, std::uint32_t& error) override {
        // The burned-in address where the driver keeps one; virtual cards have none and give their own.
        constexpr std::uint32_t room = 32;
        alignas(ethtool_perm_addr) std::uint8_t buffer[sizeof(ethtool_perm_addr) + room]{};
        auto* permanent = reinterpret_cast<ethtool_perm_addr*>(buffer);
        permanent->cmd = ETHTOOL_GPERMADDR;
        permanent->size = room;
        ifreq request = makeRequest();
        request.ifr_data = reinterpret_cast<char*>(buffer);
        if (ioctl(socket_, SIOCETHTOOL, &request) == 0 && permanent->size > 0 && permanent->size <= room) {
            const std::uint8_t* begin = buffer + sizeof(ethtool_perm_addr);
            const std::uint8_t* end = begin + permanent->size;
            if (std::any_of(begin, end, [](std::uint8_t b) { return b != 0; })) {
                address.assign(begin, end);
                return true;
            }
        }
        std::string text;
        if (!readLine(dir_ / "address", text, error)) {
            return false;
        }
        if (!parseHardwareAddress(text, address)) {
            error = EIO;
            return false;
        }
        return true;
    }

private:
    ifreq makeRequest() const {
        ifreq request{};
        std::strncpy(request.ifr_name, name_.c_str(), IFNAMSIZ - 1);
        return request;
    }

    fs::path dir_;
    std::string name_;
    int socket_;
};

}  // namespace

std::unique_ptr<CardDevice> LinuxNetworkCards::open(const std::string& name, std::uint32_t& error) {
    if (!isPlainInterfaceName(name)) {
        error = EINVAL;
        return nullptr;
    }
    const fs::path dir = fs::path(sysRoot_) / "class" / "net" / name;
    std::error_code fsError;
    if (!fs::is_directory(dir, fsError)) {
        error = ENODEV;
        return nullptr;
    }
    const int handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (handle < 0) {
        error = static_cast<std::uint32_t>(errno);
        return nullptr;
    }
    return std::make_unique<LinuxCard>(dir, name, handle);
}

bool LinuxNetBios::adapters(std::vector<AdapterStatus>& found) const {
    struct Physical {
        unsigned long index;
        std::string name;
        AdapterStatus status;
    };
    std::vector<Physical> physical;
    std::error_code error;
    fs::directory_iterator it(fs::path(sysRoot_) / "class" / "net", error);
    if (error) {
        return false;
    }
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            return false;
        }
        const fs::path dir = it->path();
        unsigned long linkType = 0;
        unsigned long index = 0;
        std::string text;
        std::uint32_t readError = 0;
        std::vector<std::uint8_t> address;
        std::error_code existsError;
        if (!fs::exists(dir / "device", existsError) || !readNumber(dir / "type", linkType) ||
            !readNumber(dir / "ifindex", index) || !readLine(dir / "address", text, readError) ||
            !parseHardwareAddress(text, address) || address.size() != 6) {
            continue;
        }
        AdapterStatus status;
        if (linkType == 1) {
            status.adapterType = adapter_type::Ethernet;
        } else if (linkType == 6 || linkType == 800) {
            status.adapterType = adapter_type::TokenRing;
        } else {
            continue;
        }
        std::copy(address.begin(), address.end(), status.address.begin());
        physical.push_back(Physical{index, dir.filename().string(), status});
    }
    std::sort(physical.begin(), physical.end(), [](const Physical& a, const Physical& b) {
        return a.index != b.index ? a.index < b.index : a.name < b.name;
    });
    found.clear();
    constexpr std::size_t maxAdapters = 254;  // what one adapter list can number
    for (std::size_t i = 0; i < physical.size() && i < maxAdapters; ++i) {
        found.push_back(physical[i].status);
    }
    return true;
}

std::uint8_t LinuxNetBios::enumerate(std::vector<std::uint8_t>& lanas) {
    std::vector<AdapterStatus> found;
    if (!adapters(found)) {
        return nrc::SystemError;
    }
    lanas.clear();
    for (std::size_t i = 0; i < found.size(); ++i) {
        lanas.push_back(static_cast<std::uint8_t>(i));
    }
    return nrc::GoodReturn;
}

std::uint8_t LinuxNetBios::reset(std::uint8_t lana) {
    std::vector<AdapterStatus> found;
    if (!adapters(found)) {
        return nrc::SystemError;
    }
    return lana < found.size() ? nrc::GoodReturn : nrc::InvalidAdapter;
}

std::uint8_t LinuxNetBios::adapterStatus(std::uint8_t lana, AdapterStatus& status) {
    std::vector<AdapterStatus> found;
    if (!adapters(found)) {
        return nrc::SystemError;
    }
    if (lana >= found.size()) {
        return nrc::InvalidAdapter;
    }
    status = found[lana];
    return nrc::GoodReturn;
}

}  // namespace win
