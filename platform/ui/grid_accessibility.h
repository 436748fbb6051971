#pragma once
// What assistive tools see of a TDBGrid: a table of the rows on screen, not of every row the model has
// read. The model grows a page at a time as the view scrolls, and a table that exposed each of its
// cells would hand a screen reader (and Qt's cache of accessible objects) thousands of rows nobody can
// see. Row 0 of the accessible table is the first row on screen; its columns are the model's columns,
// named by the model's headers; the current cell is the focus child and the selected rows are reported
// among the rows on screen. Children are laid out as Qt lays out its own tables: the header row first
// when the column headers show, then each row on screen, each led by its row header when the row
// headers show.
//
// Cells are made when a tool asks for them and registered with Qt's accessibility cache; they are
// released (their ids stop resolving) as soon as the rows on screen change and when the grid goes.

class QItemSelection;
class QModelIndex;

namespace ui {

class TDBGrid;

// Makes TDBGrid answer with the table above; other classes keep Qt's own interfaces. Idempotent.
void installGridAccessibility();

// The rows on screen changed (scrolled, resized, reloaded): the cells made for the old screen are
// released and assistive tools are told to read the table again. Nothing happens for a grid no tool
// has asked about.
void gridScreenChanged(TDBGrid* grid);

// The grid's current cell moved to `current`: tools are told which cell of the screen now has the focus.
void gridCurrentChanged(TDBGrid* grid, const QModelIndex& current);

// The grid's selection changed: tools are told which cell of the screen joined or left it.
void gridSelectionChanged(TDBGrid* grid, const QItemSelection& selected, const QItemSelection& deselected);

}  // namespace ui
