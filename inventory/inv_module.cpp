#include "inventory/inv_module.h"

#include <QCoreApplication>
#include <QPointer>

#include "core/access_control.h"
#include "core/main_form.h"
#include "inventory/dm_inv.h"
#include "inventory/inv_browse.h"
#include "inventory/inv_callouts.h"
#include "inventory/inv_detail.h"
#include "platform/data/table.h"

namespace inventory {

void ensureInventoryDataModule(QWidget* owner) {
    if (!dmInv)
        dmInv = new TdmInv(owner ? static_cast<QObject*>(owner) : QCoreApplication::instance());
    if (auto* mainForm = qobject_cast<TfrmMainForm*>(owner)) {
        dmInv->LoginID = [main = QPointer<TfrmMainForm>(mainForm)] {
            return main && main->accessControl() ? main->accessControl()->LoginID() : QString();
        };
    }
}

void refreshInventoryTables() {
    if (!dmInv)
        return;
    for (data::TTable* table : dmInv->tables())
        if (table->state() == data::TDataSetState::dsBrowse)
            table->refreshIfChanged();
}

core::ModuleCommand inventoryModuleCommand() {
    core::ModuleCommand command;
    command.ensureDataModule = ensureInventoryDataModule;
    command.detailClass = QStringLiteral("TfrmInvDetail");
    command.browseClass = QString::fromLatin1(TfrmInvBrowse::staticMetaObject.className());
    command.createBrowse = [](TfrmMainForm* mainForm) {
        if (!dmInv)
            return;
        setShowWorkStation([main = QPointer<TfrmMainForm>(mainForm)](QWidget* owner, quint32 itemRecNo) {
            if (!main || !dmInv)
                return;
            auto* form = new TfrmInvDetail(main->accessControl(), owner);
            main->addChild(form);
            form->showItem(itemRecNo);
        });
        mainForm->addChild(new TfrmInvBrowse(mainForm->accessControl()));
    };
    command.refreshBrowsingTables = refreshInventoryTables;
    return command;
}

}  // namespace inventory
