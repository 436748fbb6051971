#include "training/training_module.h"

#include "core/main_form.h"
#include "platform/data/table.h"
#include "training/dm_training.h"
#include "training/lib_browse.h"
#include "training/tr_browse.h"

namespace training {

void ensureTrainingDataModule(QObject* owner) {
    if (!dmTraining)
        dmTraining = new TdmTraining(owner);
}

void freeTrainingDataModule() {
    delete dmTraining;  // its destructor sets the global back to nil
    dmTraining = nullptr;
}

void refreshTrainingTables() {
    if (!dmTraining)
        return;
    for (data::TTable* table : dmTraining->tables())
        if (table->state() == data::TDataSetState::dsBrowse)
            table->refreshIfChanged();
}

core::ModuleCommand trainingModuleCommand() {
    core::ModuleCommand command;
    command.ensureDataModule = [](QWidget* owner) { ensureTrainingDataModule(owner); };
    command.detailClass = QStringLiteral("TfrmTrainingDetail");
    command.browseClass = QStringLiteral("TfrmTRBrowse");
    command.createBrowse = [](TfrmMainForm* mainForm) {
        mainForm->addChild(new TfrmTRBrowse(mainForm->accessControl()));
    };
    command.refreshBrowsingTables = refreshTrainingTables;
    return command;
}

core::ModuleCommand libraryModuleCommand() {
    core::ModuleCommand command;
    command.browseClass = QStringLiteral("TfrmLibBrowse");
    command.createBrowse = [](TfrmMainForm* mainForm) {
        mainForm->addChild(new TfrmLibBrowse(mainForm->accessControl()));
    };
    return command;
}

}  // namespace training
