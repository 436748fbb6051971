#pragma once
// Lookup boxes of the training and library dialogs store their value in the record and may add it
// to the lookup table ("Do you wish to add it?"). A value longer than either field would be cut
// differently in the two places: the code added on Yes would not be the value stored. So such a box
// takes no more characters than the narrower of the two fields holds.

namespace ui {
class TDBLookupComboPlus;
}

namespace training {

// The box's data field and lookup field must be set, on open tables; a field that cannot be found
// leaves the box as it was.
void limitToNarrowerField(ui::TDBLookupComboPlus* box);

}  // namespace training
