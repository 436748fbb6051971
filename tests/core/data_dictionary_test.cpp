// Internal consistency of the data dictionary: what would make a table unwritable, unreadable by
// other xBase tools, or inconsistent with the files it is copied into or compared with.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "core/data_dictionary.h"

namespace {

using core::dataDictionary;
using xbase::FieldSpec;
using xbase::TableSpec;

std::string upper(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool sameShape(const FieldSpec& a, const FieldSpec& b) {
    return a.name == b.name && a.type == b.type && a.width == b.width && a.decimals == b.decimals;
}

std::string shape(const FieldSpec& f) {
    return f.name + " " + f.type + "(" + std::to_string(f.width) + "," + std::to_string(f.decimals) + ")";
}

TEST(DataDictionary, EveryTableIsWritableAsAFoxProTable) {
    std::set<std::string> tableNames;
    for (const auto& table : dataDictionary()) {
        SCOPED_TRACE(table.fileName);
        EXPECT_TRUE(tableNames.insert(upper(table.fileName)).second) << "table listed twice";
        ASSERT_FALSE(table.fields.empty());
        EXPECT_LE(table.fields.size(), 255u);
        int recordLength = 1;
        std::set<std::string> fieldNames;
        for (const auto& f : table.fields) {
            SCOPED_TRACE(shape(f));
            EXPECT_TRUE(std::regex_match(f.name, std::regex("[A-Z][A-Z0-9_]{0,9}")))
                << "stored names are upper case, at most 10";
            EXPECT_TRUE(fieldNames.insert(f.name).second) << "field listed twice";
            switch (f.type) {
                case 'C':
                    EXPECT_TRUE(f.width >= 1 && f.width <= 254);
                    break;
                case 'N':
                    EXPECT_TRUE(f.width >= 1 && f.width <= 20);
                    EXPECT_TRUE(f.decimals == 0 || f.decimals <= f.width - 2);
                    break;
                case 'D':
                    EXPECT_EQ(f.width, 8);
                    break;
                case 'L':
                    EXPECT_EQ(f.width, 1);
                    break;
                case 'M':
                    EXPECT_EQ(f.width, 10);
                    break;
                default:
                    ADD_FAILURE() << "unknown type";
            }
            if (f.type != 'N') {
                EXPECT_EQ(f.decimals, 0);
            }
            recordLength += f.width;
        }
        EXPECT_LE(recordLength, 65500);
        std::set<std::string> tagNames;
        for (const auto& t : table.tags) {
            EXPECT_TRUE(std::regex_match(t.name, std::regex("[A-Za-z][A-Za-z0-9_]{0,9}"))) << t.name;
            EXPECT_TRUE(tagNames.insert(upper(t.name)).second) << "tag listed twice: " << t.name;
        }
    }
}

// The names a key expression mentions besides its functions must be fields of its table.
TEST(DataDictionary, EveryTagKeyNamesFieldsOfItsTable) {
    const std::set<std::string> functions{"UPPER", "DTOS", "STR"};
    for (const auto& table : dataDictionary())
        for (const auto& t : table.tags) {
            SCOPED_TRACE(table.fileName + " " + t.name + " = " + t.key);
            std::regex word("[A-Za-z_][A-Za-z0-9_]*");
            int names = 0;
            for (auto it = std::sregex_iterator(t.key.begin(), t.key.end(), word);
                 it != std::sregex_iterator(); ++it) {
                const auto name = upper(it->str());
                if (functions.count(name))
                    continue;
                ++names;
                EXPECT_NE(core::findField(table.fileName, name), nullptr) << name << " is not a field";
            }
            EXPECT_GT(names, 0);
        }
}

// A number stored in several files has the same shape in every file: its width and decimals are the
// dictionary's choice. Other fields keep their type, except where the layouts give one name two
// meanings (a work order's memo DESCRIPT and a history row's text; a solution's SUMMARY text and a
// report's SUMMARY flag). Character widths differ where the layouts give them differently (a location is
// 15 wide on a workstation and 30 on a work order). The caption table is left out: its fields are
// labels named after the fields they label.
TEST(DataDictionary, TheSameFieldHasTheSameShapeInEveryFile) {
    const std::set<std::string> twoMeanings{"DESCRIPT", "SUMMARY"};
    std::map<std::string, std::pair<std::string, FieldSpec>> first;
    for (const auto& table : dataDictionary()) {
        if (table.fileName == "USERFLDS.DBF")
            continue;
        for (const auto& f : table.fields) {
            auto [it, inserted] = first.try_emplace(f.name, table.fileName, f);
            if (inserted)
                continue;
            const auto& [otherTable, other] = it->second;
            SCOPED_TRACE(table.fileName + " " + shape(f) + " against " + otherTable + " " + shape(other));
            if (f.type == 'N' || other.type == 'N') {
                EXPECT_TRUE(sameShape(f, other));
            } else if (!twoMeanings.count(f.name)) {
                EXPECT_EQ(f.type, other.type);
            }
        }
    }
}

TEST(DataDictionary, NumericFieldsMeetTheirConstraints) {
    const auto* ws = core::findField("WORKSTAT", "WS_NUM");
    ASSERT_NE(ws, nullptr);
    EXPECT_GE(ws->width, 6) << "holds 999999";
    EXPECT_EQ(ws->decimals, 0);
    for (const char* table : {"ITEM", "TASKS", "TRAIHIST", "AUDIT", "UNIDENT", "NEW", "NEWWS", "WS"}) {
        const auto* f = core::findField(table, "WS_NUM");
        ASSERT_NE(f, nullptr) << table;
        EXPECT_TRUE(sameShape(*f, *ws)) << table;
    }
    const auto* lastWs = core::findField("LASTWS", "LASTWS");
    ASSERT_NE(lastWs, nullptr);
    EXPECT_GE(lastWs->width, ws->width);

    const auto* woNum = core::findField("TASKS", "WO_NUM");
    const auto* last = core::findField("Last.Dbf", "LAST");
    ASSERT_TRUE(woNum && last);
    EXPECT_GT(woNum->width, 4);
    EXPECT_EQ(woNum->decimals, 0);
    EXPECT_LE(last->width, woNum->width) << "every number Last.Dbf issues fits WO_NUM";

    const std::vector<std::pair<std::string, std::string>> money{
        {"STAF", "RATE"},         {"TASKS", "RATE"},        {"TASKS", "CHARGE"},  {"ITEM", "PUR_PRI"},
        {"ITEM", "LEASE_COST"},   {"ITEM", "MAIN_COST"},    {"PRODUCT", "PRICE"}, {"PURCHASE", "TOTAL"},
        {"PURCHASE", "SUBTOTAL"}, {"PURCHASE", "SHIPRATE"}, {"POITEM", "PRICE"},  {"COURSE", "COST"},
        {"TRAIHIST", "COST"},     {"ITEM", "MISCNUM1"},     {"TASKS", "WO_NUM1"}, {"PURCHASE", "PO_NUM1"}};
    for (const auto& [table, field] : money) {
        const auto* f = core::findField(table, field);
        ASSERT_NE(f, nullptr) << table << "." << field;
        EXPECT_EQ(f->type, 'N');
        EXPECT_EQ(f->decimals, 2) << table << "." << field;
        EXPECT_GE(f->width - f->decimals - 1, 7) << table << "." << field;
    }

    // Small integers read as integers: no decimals and at most 4 digits.
    const std::vector<std::pair<std::string, std::string>> smallIntegers{
        {"STAF", "INVENTORY"},     {"STAF", "ADMINISTRA"},  {"STAF", "ESCALATDAY"},
        {"WORKSTAT", "SER_PORTS"}, {"POITEM", "QTY"},       {"POITEM", "RECD"},
        {"POITEM", "CREATED"},     {"GRAPHS", "GRAPH_NUM"}, {"GRAPHS", "DISPLAY"}};
    for (const auto& [table, field] : smallIntegers) {
        const auto* f = core::findField(table, field);
        ASSERT_NE(f, nullptr) << table << "." << field;
        EXPECT_TRUE(f->type == 'N' && f->width <= 4 && f->decimals == 0) << table << "." << field;
    }
    const auto* hours = core::findField("TASKS", "HOURS");
    const auto* taxRate = core::findField("PURCHASE", "PO_TAXRATE");
    ASSERT_TRUE(hours && taxRate);
    EXPECT_EQ(hours->decimals, 3);
    EXPECT_EQ(taxRate->decimals, 3);
    EXPECT_GE(taxRate->width - taxRate->decimals - 1, 3) << "holds 100.000";
}

TEST(DataDictionary, FullPathFieldsHoldAFullPath) {
    for (int k = 1; k <= 10; ++k) {
        const auto* f = core::findField("AUDITCFG", "F" + std::to_string(k));
        ASSERT_NE(f, nullptr);
        EXPECT_GE(f->width, 254);
    }
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(core::findField("CONFIG", "KBASEEXE" + std::to_string(k))->width, 254);
    EXPECT_GE(core::findField("FI", "PATH")->width, 254);
    for (const auto& f : core::tableSpec("USERFLDS").fields) {
        EXPECT_EQ(f.type, 'C');
        EXPECT_GE(f.width, static_cast<int>(std::string("User Def.").size()));
    }
}

TEST(DataDictionary, LargeTablesHaveEveryField) {
    EXPECT_EQ(core::tableSpec("WORKSTAT.DBF").fields.size(), 63u);
    EXPECT_EQ(core::tableSpec("TASKS.DBF").fields.size(), 44u);
}

// The merge compares and copies a hardware record, a typed-in workstation and a disk workstation into
// WORKSTAT.DBF field by field by name, so each such field has the workstation table's shape.
TEST(DataDictionary, WorkstationTemplatesUseTheWorkstationShapes) {
    for (const char* name : {"DEVPROBE.DBF", "NEW.DBF", "NEWWS.DBF", "WS.DBF"}) {
        SCOPED_TRACE(name);
        for (const auto& f : core::tableSpec(name).fields) {
            if (f.name.rfind("WORKCOM", 0) == 0)
                continue;  // the disk's comment lines, not stored there
            const auto* ws = core::findField("WORKSTAT", f.name);
            ASSERT_NE(ws, nullptr) << f.name << " is not a workstation field";
            EXPECT_TRUE(sameShape(f, *ws)) << shape(f) << " against " << shape(*ws);
        }
    }
    for (const char* written :
         {"FPU",       "DOS_MEM", "FRE_MEM",    "EXP_MEM",    "DRIVE_A",  "DRIVE_B",    "DRIVE_C",
          "FREE_C",    "DRIVE_D", "FREE_D",     "DRIVE_E",    "FREE_E",   "MOUSE_VER",  "BIOS_DATE",
          "NODE_ADDR", "DOS_VER", "LOGIN",      "LAN_CARD",   "TCPIP",    "DRIVE_TYPE", "CPU",
          "CPU_SPEED", "BUS",     "MOUSE",      "VIDEO",      "KEYBOARD", "SER_PORTS",  "PAR_PORTS",
          "GAM_PORTS", "EXT_MEM", "AUDIT_DATE", "AUDIT_TIME", "NET_ADDR"})
        EXPECT_NE(core::findField("DEVPROBE", written), nullptr) << written;
    EXPECT_TRUE(core::tableSpec("NEW.DBF").hasMemo());
    for (const char* f : {"WORKCOM1", "WORKCOM2", "WORKCOM3"})
        EXPECT_NE(core::findField("NEWWS", f), nullptr);
}

// FI<n>.txt lines become raw record images: the name in columns 1-14, the size in 15-30, the
// directory from 31 on.
TEST(DataDictionary, ProgramListTemplateFollowsTheLineColumns) {
    const auto& fi = core::tableSpec("FI.DBF");
    ASSERT_EQ(fi.fields.size(), 3u);
    EXPECT_EQ(shape(fi.fields[0]), "FILE C(14,0)");
    EXPECT_EQ(shape(fi.fields[1]), "SIZE C(16,0)");
    EXPECT_EQ(fi.fields[2].name, "PATH");
    for (const char* f : {"FILE", "PROGRAM", "COMPANY"})
        EXPECT_GE(core::findField("SWAUDIT", f)->width, core::findField("PROGRAM", f)->width) << f;
}

TEST(DataDictionary, TablesAreFoundByNameWithoutRegardToCase) {
    const struct {
        const char* asked;
        const char* found;  // nullptr: not in the dictionary
    } cases[] = {
        {"Last.Dbf", "Last.Dbf"},
        {"last.dbf", "Last.Dbf"},
        {"LAST", "Last.Dbf"},
        {"workstat.dbf", "WORKSTAT.DBF"},
        {"Nconfig.dbf", "NCONFIG.DBF"},
        {"newws", "NEWWS.DBF"},
        {"reports.DBF", "Reports.dbf"},
        {"NODESCAN.DBF", "Nodescan.dbf"},
        {"LASTW", nullptr},
        {"WORKSTAT.CDX", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto* table = core::findTable(c.asked);
        if (c.found == nullptr) {
            EXPECT_EQ(table, nullptr) << c.asked;
            EXPECT_THROW(core::tableSpec(c.asked), std::out_of_range) << c.asked;
        } else {
            ASSERT_NE(table, nullptr) << c.asked;
            EXPECT_EQ(table->fileName, c.found);
        }
    }
    EXPECT_TRUE(core::isTemplate("devprobe.dbf"));
    EXPECT_TRUE(core::isTemplate("GRAPH1.DBF"));
    EXPECT_FALSE(core::isTemplate("WORKSTAT.DBF"));
    EXPECT_EQ(core::findField("staf", "password")->width, 15);
    EXPECT_EQ(core::findField("staf", "nosuch"), nullptr);
}

TEST(DataDictionary, InitialRecordsFitTheirTables) {
    std::set<std::string> tables;
    for (const auto& record : core::initialRecords()) {
        SCOPED_TRACE(record.table);
        ASSERT_NE(core::findTable(record.table), nullptr);
        tables.insert(upper(record.table));
        for (const auto& [name, value] : record.values) {
            const auto* f = core::findField(record.table, name);
            ASSERT_NE(f, nullptr) << name;
            switch (f->type) {
                case 'C':
                    EXPECT_LE(static_cast<int>(value.size()), f->width) << name;
                    break;
                case 'N':
                    EXPECT_TRUE(std::regex_match(value, std::regex("-?[0-9]{1,20}"))) << name;
                    break;
                case 'L':
                    EXPECT_TRUE(value == "T" || value == "F") << name;
                    break;
                case 'D':
                    EXPECT_TRUE(std::regex_match(value, std::regex("[0-9]{8}"))) << name;
                    break;
                default:
                    ADD_FAILURE() << name << " cannot be given as text";
            }
        }
    }
    for (const char* needed : {"CONFIG.DBF", "NCONFIG.DBF", "USERFLDS.DBF", "AUDITCFG.DBF", "LASTWS.DBF",
                               "LAST.DBF", "LASTPO.DBF", "WORKSTAT.DBF", "NODESCAN.DBF"})
        EXPECT_TRUE(tables.count(needed)) << needed;
}

}  // namespace
