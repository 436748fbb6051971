#pragma once
// Binds the eight exports of a devprobe library by name, the way the agents do.

#include <string>

#include "devprobe/devprobe.h"
#include "devprobe/providers.h"

struct DevprobeLibrary {
    DvpDrivesOpenFn drivesOpen = nullptr;
    DvpDrivesGetTypeFn drivesGetType = nullptr;
    DvpDrivesGetSpaceFn drivesGetSpace = nullptr;
    DvpDrivesGetMediaFn drivesGetMedia = nullptr;
    DvpDrivesCloseFn drivesClose = nullptr;
    DvpNetcardGetInfoFn netcardGetInfo = nullptr;
    DvpGetAdapterStatusFn getAdapterStatus = nullptr;
    DvpLoopTimeFn loopTime = nullptr;
    // Only in the test build of the library.
    void (*installProviders)(const devprobe::Providers*) = nullptr;
    std::string error;  // what failed when a library or an export could not be bound
};

// Loaded once per path and kept for the life of the process.
const DevprobeLibrary& shippedLibrary();
const DevprobeLibrary& testLibrary();

// The error-text form: the message, blanks up to 256 characters.
std::string errorTextOf(const std::string& message);
