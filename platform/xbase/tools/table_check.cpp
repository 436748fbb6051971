#include "platform/xbase/tools/table_check.h"

#include <filesystem>
#include <fstream>

#include "platform/xbase/error.h"
#include "platform/xbase/memo_file.h"
#include "platform/xbase/memo_pointer.h"

namespace xbase::vkdb {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kMemoHeaderSize = 512;
constexpr uint32_t kBacklinkSize = 263;  // the database container's name after the field list
constexpr size_t kMemoProblemsShown = 20;

uint32_t be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void checkHeader(Table& t, std::vector<std::string>& problems) {
    const DbfHeader& h = t.header();
    const uint32_t fieldList = 32 + 32 * uint32_t(h.fields.size()) + 1;
    if (h.headerLength != fieldList && h.headerLength != fieldList + kBacklinkSize)
        problems.push_back("the header is " + std::to_string(h.headerLength) + " bytes long, but its " +
                           std::to_string(h.fields.size()) + " fields need " + std::to_string(fieldList) +
                           " (or " + std::to_string(fieldList + kBacklinkSize) + " with a database link)");
    const uint64_t size = fs::file_size(t.path());
    const uint64_t counted = uint64_t(h.headerLength) + uint64_t(h.recordCount) * h.recordLength;
    if (size > counted) {
        const uint64_t past = (size - counted) / h.recordLength;
        if (past > 0)
            problems.push_back("the file holds " + std::to_string(past) + " records past the count of " +
                               std::to_string(h.recordCount));
    }
}

void checkMemoHeader(Table& t, std::vector<std::string>& problems) {
    const fs::path path = t.memoPath();
    const std::string name = path.filename().string();
    unsigned char head[8] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) {
        problems.push_back(name + ": the memo file is too short for its header");
        return;
    }
    const uint32_t nextFree = be32(head);
    const uint32_t blockSize = uint32_t(head[6]) << 8 | head[7];
    const uint64_t size = fs::file_size(path);
    if (blockSize == 0) {
        problems.push_back(name + ": the memo block size is 0");
        return;
    }
    const uint64_t freeAt = uint64_t(nextFree) * blockSize;
    if (freeAt < kMemoHeaderSize)
        problems.push_back(name + ": the next free block " + std::to_string(nextFree) + " of " +
                           std::to_string(blockSize) +
                           " bytes lies inside the header (a new memo would overwrite it)");
    else if (freeAt + blockSize < size)
        problems.push_back(name + ": the next free block " + std::to_string(nextFree) + " of " +
                           std::to_string(blockSize) +
                           " bytes lies before the end of the file (a new memo would overwrite others)");
}

void checkMemoPointers(Table& t, std::vector<std::string>& problems) {
    MemoFile* memo = t.memoFile();
    const DbfHeader& h = t.header();
    std::vector<char> record(h.recordLength);
    size_t found = 0;
    for (uint32_t recno = 1; recno <= h.recordCount; ++recno) {
        t.readRecord(recno, record);
        for (const auto& f : h.fields) {
            if (f.type != 'M')
                continue;
            std::string problem;
            try {
                uint32_t block = readMemoPointer(f, record.data(), t.path().string(), recno);
                if (block != 0 && memo)
                    memo->read(block);
            } catch (const FormatError& e) {
                problem = e.what();
            }
            if (problem.empty())
                continue;
            if (++found <= kMemoProblemsShown)
                problems.push_back("record " + std::to_string(recno) + ", field " + f.name + ": " + problem);
        }
    }
    if (found > kMemoProblemsShown)
        problems.push_back("and " + std::to_string(found - kMemoProblemsShown) + " more memo problems");
}

}  // namespace

std::vector<std::string> checkTableFiles(Table& table) {
    std::vector<std::string> problems;
    checkHeader(table, problems);
    if (table.memoFile())
        checkMemoHeader(table, problems);
    checkMemoPointers(table, problems);
    return problems;
}

}  // namespace xbase::vkdb
