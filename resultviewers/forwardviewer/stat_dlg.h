// The residual statistics of a ray set shown in two tables (absolute and relative residual, by
// group of rays) and saved as a plain-text report; and the shade that marks the screen area of
// the local statistics while they are shown.
#pragma once

#include "foundation/base/string_list.h"
#include "resultviewers/forwardviewer/residual_stats.h"

#include <QDialog>
#include <QRect>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

class TStatDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kHelpContext = 295;

    explicit TStatDlg(QWidget* owner);

    QLabel* p_panTop = nullptr;
    QTableWidget* p_lvEA = nullptr;
    QLabel* p_panMid = nullptr;
    QTableWidget* p_lvER = nullptr;
    QPushButton* p_bnSave = nullptr;
    QPushButton* p_bnHelp = nullptr;

    // Fills the caption, both tables and the report header; local: the statistics of a TX
    // window.
    void Fill(const TCResidualStats& stats, bool local, const std::string& saveFolder,
              const std::vector<std::string>& description);
    // The report lines written so far (the header after Fill).
    const BCStringList& Report() const { return report_; }

    // 0 nothing to do, 1 append to the file, 2 write it anew; the file in `file`.
    int AskReportFile(std::string& file);
    // Header and both tables into a file chosen by the user.
    void p_bnSaveClick();

  private:
    void WriteReportHeader(const std::vector<std::string>& description);
    void AppendTableRows(const QTableWidget* table, std::vector<statreport::Row>& rows) const;

    BCStringList report_;
    std::string saveFolder_;
    std::vector<std::string> description_;
};

// The half-transparent shade over the screen area of the local statistics.
class TShadeDlg : public QWidget
{
    Q_OBJECT
  public:
    TShadeDlg();

  protected:
    void paintEvent(QPaintEvent* e) override;
};

// Shows the statistics modally, centred on the owner; with a screen rectangle (the visible
// area of the TX panel) the shade covers it while the dialog is open.
void ShowStatistics(QWidget* owner, const TCResidualStats& stats, const std::string& saveFolder,
                    const std::vector<std::string>& description,
                    const std::optional<QRect>& screenRect);
