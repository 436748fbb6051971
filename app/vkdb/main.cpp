// vkdb: inspect and maintain the program's tables from the command line. It works with the engine
// settings of the program: Deleted and Exact on. A table of the data dictionary whose index file is
// missing or too damaged to name its tags is reindexed with the dictionary's tags.

#include <iostream>

#include "core/data_dictionary.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/tools/cdx_commands.h"
#include "platform/xbase/tools/vkdb_commands.h"

int main(int argc, char** argv) {
    xbase::setDeleted(true);
    xbase::setExact(true);
    xbase::vkdb::CommandSet commands;
    xbase::vkdb::addTableCommands(commands);
    xbase::vkdb::addIndexCommands(commands, [](const std::string& tableFileName) {
        const xbase::TableSpec* spec = core::findTable(tableFileName);
        return spec ? spec->tags : std::vector<xbase::TagSpec>{};
    });
    return commands.run(argc, argv, std::cout, std::cerr);
}
