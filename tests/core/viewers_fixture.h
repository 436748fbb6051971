#pragma once
// A data directory for the viewer tests: the current directory is switched to a fresh temporary
// directory holding a `Data` subdirectory (spelt unlike the program spells it), and tables of the data
// dictionary can be written into it under any file name.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/data_dictionary.h"
#include "core/new_data_directory.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"

using Row = std::vector<std::pair<std::string, std::string>>;

class ViewerDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
        ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("Data")));
        xbase::setDeleted(true);
        xbase::setExact(true);
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    QString path(const QString& relative) const { return dir_.path() + QLatin1Char('/') + relative; }

    // Writes dictionary table `table` as `relative` (its index and memo files follow the name's case).
    void writeTable(const char* table, const QString& relative, const std::vector<Row>& rows) {
        xbase::TableSpec spec = core::tableSpec(table);
        const QFileInfo target(path(relative));
        spec.fileName = target.fileName().toStdString();
        core::createTable(target.absolutePath().toStdString(), spec);
        xbase::CdxIndexSet::registerFactory();  // appends keep the tags current
        auto t = xbase::Table::open(target.absoluteFilePath().toStdString());
        for (const auto& r : rows)
            core::appendRecord(*t, r);
    }

    void writeFile(const QString& relative, const QByteArray& bytes) {
        QFile f(path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray readFile(const QString& relative) const {
        QFile f(path(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir_;
    QString previous_;
};
