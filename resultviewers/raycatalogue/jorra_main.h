// Jorra, the ray catalogue editor: the sources of the node's spread on the left, the couples
// of the selected source (wave 0) on the right, and a popup menu that creates the default
// catalogue, empties it, excludes couples one by one or by offset, and starts the spread
// exporter.
#pragma once

#include "resultviewers/raycatalogue/jorra_offset.h"
#include "resultviewers/raycatalogue/raycat_window.h"

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QPushButton;

class TJorraMainWin : public TRayCatWin
{
    Q_OBJECT
  public:
    explicit TJorraMainWin(TRayCatSession& session, QWidget* parent = nullptr);
    ~TJorraMainWin() override;

    QMenu* p_pmMain = nullptr;
    QAction* p_pmiMain_Create = nullptr;
    QAction* p_pmiMain_Clear = nullptr;
    QAction* p_pmiMain_Sep1 = nullptr;
    QAction* p_pmiMain_DelSel = nullptr;
    QAction* p_pmiMain_DelOff = nullptr;
    QAction* p_pmiMain_Sep2 = nullptr;
    QAction* p_pmiMain_Export = nullptr;
    QAction* p_pmiMain_About = nullptr;
    QPushButton* p_bnClose = nullptr;
    QPushButton* p_bnHelp = nullptr;

    // Asks for the offset condition; the dialog unless a test puts its answer here.
    std::function<std::optional<TOffsetChoice>(QWidget*)> AskOffsets = &TOffsetCondDlg::Ask;

    bool CatalogUsable() const { return usable_; }
    bool Editable() const { return session_.Choice().editable; }
    const raycat::DisplayFormats& Formats() const { return formats_; }

    // Sets the enabling and visibility of the popup items, as each popup does.
    void UpdateMenu();
    void CreateClick();
    void ClearClick();
    void DelSelClick();
    void DelOffClick();
    void ExportClick();
    void AboutClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    void Load() override;

  private:
    void FillSources();
    void CurrentSourceChanged();
    void ShowSourceCouples();
    void RefreshAfterDeletion();
    void OpenCatalogue();
    std::optional<std::int64_t> CurrentSource() const;
    void NotUsable();

    bool usable_ = false;
    int receivers_ = 0;
};
