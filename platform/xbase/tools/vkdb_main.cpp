// vkdb: inspect and maintain the program's tables from the command line. It works with the engine
// settings of the program: Deleted and Exact on.

#include <iostream>

#include "platform/xbase/settings.h"
#include "platform/xbase/tools/cdx_commands.h"
#include "platform/xbase/tools/vkdb_commands.h"

int main(int argc, char** argv) {
    xbase::setDeleted(true);
    xbase::setExact(true);
    xbase::vkdb::CommandSet commands;
    xbase::vkdb::addTableCommands(commands);
    xbase::vkdb::addIndexCommands(commands);
    return commands.run(argc, argv, std::cout, std::cerr);
}
