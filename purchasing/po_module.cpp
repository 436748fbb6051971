#include "purchasing/po_module.h"

#include "core/main_form.h"
#include "platform/data/table.h"
#include "purchasing/dm_po.h"
#include "purchasing/po_browse.h"
#include "purchasing/po_detail.h"

namespace purchasing {

core::ModuleCommand purchasingModuleCommand() {
    core::ModuleCommand command;
    command.ensureDataModule = [](QWidget* owner) {
        if (!dmPO)
            dmPO = new TdmPO(owner);
    };
    command.detailClass = QStringLiteral("TfrmPODetail");
    command.browseClass = QString::fromLatin1(TfrmPOBrowse::staticMetaObject.className());
    command.createBrowse = [](TfrmMainForm* mainForm) {
        registerPODetailWindow();
        mainForm->addChild(new TfrmPOBrowse(mainForm->accessControl()));
    };
    command.refreshBrowsingTables = [] {
        if (!dmPO)
            return;
        for (data::TTable* table : dmPO->tables()) {
            if (table->state() == data::TDataSetState::dsBrowse)
                table->refreshIfChanged();
        }
    };
    return command;
}

void freePurchasingDataModule() {
    delete dmPO;  // clears the global
}

}  // namespace purchasing
