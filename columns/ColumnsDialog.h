#pragma once

#include <wx/dialog.h>

#include <vector>

class wxButton;
class wxCheckListBox;
class wxCommandEvent;
class SV_GSA;
class SV_WOL;

// The columns editor: the XRC layout ID_COLUMN_SETTINGS, in which the user
// orders the columns of one server list and ticks the ones to show. It works
// on copies of the list's layout settings; only Save with a change stores
// them and rebuilds the list.
class SV_ColumnsDialogBase : public wxDialog
{
public:
    // Loads the layout (no parent) and centres the dialog on the screen.
    SV_ColumnsDialogBase();

    // Fills the editor from the source's settings.
    virtual void LoadColumns() = 0;
    // Stores the editor's layout into the source's settings and rebuilds its
    // list, when anything changed.
    virtual void SaveColumns() {}

    // True when the layout was found and loaded.
    bool IsLoaded() const { return columnList != nullptr; }

    // Entry i is the column id of check-list item i.
    std::vector<int> order;
    // Indexed by column id: 1 shown, 0 hidden.
    std::vector<int> shown;
    // Set by any move or tick change.
    bool columnsChanged = false;

    wxCheckListBox* columnList = nullptr;
    wxButton* upButton = nullptr;
    wxButton* downButton = nullptr;

protected:
    // Fills the working copies and the check list from a list's settings.
    // Every column appears exactly once: ids outside the name table and
    // repeated ids are left out, and columns missing from the order follow at
    // the end, so a damaged order cannot hide a column from the editor.
    void FillFrom(const std::vector<int>& columnOrder, const std::vector<int>& columnShow,
                  const wxString (&names)[7]);
    // When columnsChanged: rewrites the settings from the check list (the id
    // of each item's name, top to bottom) and the ticks, and returns true.
    bool StoreInto(std::vector<int>& columnOrder, std::vector<int>& columnShow, const wxString (&names)[7]) const;

private:
    void OnSelect(wxCommandEvent& event);
    void OnCheck(wxCommandEvent& event);
    void OnUp(wxCommandEvent& event);
    void OnDown(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);

    // Gives the list room for every item and the dialog at least its
    // layout's size, and centres it.
    void FitList();
    // Enables Up and Down for the selected item's place.
    void UpdateButtons();
    // Swaps items first and first + 1 with their texts and ticks and selects
    // the one that was at `from`.
    void SwapItems(int first, int from);

    wxDECLARE_EVENT_TABLE();
};

// The editor of the GameSpy server list.
class SV_GsaColumnsDialog : public SV_ColumnsDialogBase
{
public:
    explicit SV_GsaColumnsDialog(SV_GSA* page) : page(page) {}
    void LoadColumns() override;
    void SaveColumns() override;

private:
    SV_GSA* page; // not owned
};

// The editor of the WOL game list.
class SV_WolColumnsDialog : public SV_ColumnsDialogBase
{
public:
    explicit SV_WolColumnsDialog(SV_WOL* page) : page(page) {}
    void LoadColumns() override;
    void SaveColumns() override;

private:
    SV_WOL* page; // not owned
};

// Create the source's editor, load it, run it modally and destroy it.
void EditGsaColumns(SV_GSA* page);
void EditWolColumns(SV_WOL* page);
