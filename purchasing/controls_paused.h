#pragma once
// Grid updates of a data set stop for a scope and resume on every way out of it.

#include "platform/data/table.h"

namespace purchasing {

class ControlsPaused {
public:
    explicit ControlsPaused(data::TTable* table) : table_(table) { table_->disableControls(); }
    ~ControlsPaused() { table_->enableControls(); }
    ControlsPaused(const ControlsPaused&) = delete;
    ControlsPaused& operator=(const ControlsPaused&) = delete;

private:
    data::TTable* table_;
};

}  // namespace purchasing
