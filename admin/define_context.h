#pragma once
// What the Define Tables window and its record editors need from the program around them: where the
// tables are, who is logged in with which rights, how a window becomes an MDI child, how a document
// or address is opened, and the editors of other modules (products, solutions) they call.

#include <QString>
#include <array>
#include <functional>
#include <initializer_list>

#include "core/access_level.h"

class QWidget;

namespace admin {

struct DefineTablesContext {
    // The data directory as the tables name it (".\\" in the program, an absolute path in tests).
    QString dataDirectory = QStringLiteral(".\\");
    QString loginId;
    std::array<unsigned char, core::kModuleCount> rights{1, 1, 1, 1, 1, 1, 1, 1};
    // Shows the window as an MDI child; empty: it is shown as a window of its own.
    std::function<void(QWidget* window)> addChild;
    // Opens a document or address through the desktop's opener (never a shell); false on failure.
    std::function<bool(const QString& document)> openDocument;
};

// The context of the current Define Tables session (set when the window opens).
DefineTablesContext& defineContext();

// Editors of other modules, registered by them; an empty hook adds or edits nothing.
struct DefineTablesHooks {
    std::function<quint32(QWidget* owner)> AddProductRecord;
    std::function<bool(QWidget* owner, quint32 recno)> EditProduct;
    std::function<quint32(QWidget* owner, const QString& summary, const QString& type)> AddSolution;
    std::function<bool(QWidget* owner, quint32 recno)> EditSolution;
};
DefineTablesHooks& defineTablesHooks();

// The best (lowest-numbered) level among the modules; a stored 0 counts as "Full Access".
int bestLevel(std::initializer_list<int> modules);

}  // namespace admin
