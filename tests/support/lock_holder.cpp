// Holds a record lock (or the file lock) of a table from another process, for lock tests:
//   vk_lock_holder TABLE RECNO     (RECNO 0: the file lock)
// Prints "locked" once it holds the lock, then keeps it until its standard input closes.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/xbase/table.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vk_lock_holder TABLE RECNO\n";
        return 2;
    }
    try {
        auto table = xbase::Table::open(argv[1]);
        const unsigned long recno = std::strtoul(argv[2], nullptr, 10);
        const bool locked = recno == 0 ? table->lockFile() : table->lockRecord(uint32_t(recno));
        if (!locked) {
            std::cout << "refused" << std::endl;
            return 1;
        }
        std::cout << "locked" << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
