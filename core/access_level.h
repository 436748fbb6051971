#pragma once
// The eight module rights and their access levels.

namespace core {

// Index of a module right, in the order the staff record stores them.
enum ModuleIndex : int {
    miInventory = 0,
    miAuditing = 1,
    miPurchasing = 2,
    miHelpdesk = 3,
    miTraining = 4,
    miLibrary = 5,
    miReporting = 6,
    miAdministration = 7,
};
constexpr int kModuleCount = 8;

// Stored levels are returned unmapped: callers compare against the one level they care about.
enum TAccessLevel : unsigned char {
    alFullAccess = 1,
    alReadOnly = 2,
    alNoAccess = 3,
    alLoginIdOnly = 4,
};

}  // namespace core
