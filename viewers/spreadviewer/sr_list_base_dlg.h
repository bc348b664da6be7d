// TSRListBaseDlg: the sources or the receivers of the spread viewer's current mode, with their
// identifiers and positions, all of them or those inside an area. Selecting a row points the
// owner window at that point. The spread editor's and the horizon builder's lists derive from
// it.
#pragma once

#include "outside/geometry/geometry.h"
#include "platform/os/transport.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QIcon;
class QTreeWidget;
class QTreeWidgetItem;
class TDunaiDM;

// The list view of a spread, for every window that lists sources or receivers: columns
// "   ID", "X       " and "Z      " (X and Z right-aligned), read-only whole rows selected one
// at a time, no context menu, and a click on empty space keeps a row selected.
void SetupSRListView(QTreeWidget* view);
// Appends a row of the identifier and the X and Z texts with its picture.
QTreeWidgetItem* AddSRListRow(QTreeWidget* view, std::int32_t id, const std::string& x,
                              const std::string& z, const QIcon& picture);

class TSRListBaseDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kMinHeight = 130;
    static constexpr int kMinWidth = 240;
    // The record a selection posts to the owner on channel 1.
    static constexpr std::uint16_t kSelectCode = 500;

    explicit TSRListBaseDlg(TDunaiDM& dm, QWidget* parent = nullptr);

    QTreeWidget* p_lvSR = nullptr;

    // ---- Virtual operations, in slot order ----
    virtual TDunaiDM* GetDM();
    virtual void UpdateCaption();
    // The picture of a row: the receiver's in receiver mode, the source's otherwise.
    virtual int GetItemImage(std::int32_t id);

    // The owner receives the selection records; an area (none: null) limits the rows to the
    // points inside it. Takes the data module's mode, sets the caption and fills the list.
    void Setup(qvos::WindowHandle owner, const BCFRect* area = nullptr);
    void FillList();
    // Posts (own window, 34028, 500, id) on channel 1 to the owner.
    void SendSelection(std::int32_t id);

    char GetMode() const { return Mode; }
    bool HasArea() const { return !Area.IsEmpty(); }

  protected:
    void showEvent(QShowEvent* e) override;

    qvos::WindowHandle Owner = 0;
    char Mode = 'S';
    BCFRect Area;

  private:
    TDunaiDM& dm_;
};
