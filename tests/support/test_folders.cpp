// Linked into every test program: the program's settings folder and the folder printed pages go to
// lie in the build tree, made on start, so that no test reads or writes the settings or documents of
// whoever runs it, and a machine without a documents folder runs the tests as well as one with.
// Tests that want folders of their own set the variables themselves, as before.

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace {

void placeIn(const char* variable, const std::filesystem::path& folder) {
    std::error_code ignored;  // a folder that cannot be made shows up in the test that needs it
    std::filesystem::create_directories(folder, ignored);
    ::setenv(variable, folder.c_str(), 1);
}

const bool placed = [] {
    const std::filesystem::path root = VK_TEST_FOLDERS_ROOT;
    placeIn("VKWIN_WINDIR", root / "test-windir");
    placeIn("VK_PDF_DIR", root / "test-pdf");
    return true;
}();

}  // namespace
