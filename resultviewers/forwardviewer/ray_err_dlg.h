// TRayErrDistrDlg: how the rays of the current set spread over |Er|, drawn as density or
// complementary cumulative curves of all rays, rays with Er >= 0 and rays with Er < 0, with
// the curves' colours, widths and visibility and the number of classes kept for the node.
#pragma once

#include "display/plot/curve_plotter.h"
#include "resultviewers/forwardviewer/ray_err_dstr.h"

#include <QDialog>
#include <QLabel>

#include <array>
#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QPushButton;
class TKelvoData;
class TMemImage;

// A label that reports its clicks with the keyboard modifiers held.
class TClickLabel : public QLabel
{
    Q_OBJECT
  public:
    using QLabel::QLabel;
  signals:
    void Clicked(Qt::KeyboardModifiers modifiers);

  protected:
    void mousePressEvent(QMouseEvent* e) override;
};

class TRayErrDistrDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kHelpContext = 300;
    static constexpr int kMaxZoom = 9;
    static constexpr int kClassChoices[] = {8,  10, 12, 15, 18, 20, 22, 24, 25, 26, 28,
                                            30, 32, 35, 38, 40, 42, 44, 45, 48, 50};

    explicit TRayErrDistrDlg(QWidget* parent = nullptr);

    std::array<QCheckBox*, 3> p_chRec{};
    std::array<TClickLabel*, 3> p_shColor{};
    std::array<TClickLabel*, 3> p_labWidth{};
    QComboBox* p_cbKind = nullptr;
    QComboBox* p_cbGI = nullptr;
    QCheckBox* p_chMean = nullptr;
    QLabel* p_labE = nullptr;
    QLabel* p_labN = nullptr;
    QLabel* p_labTotal = nullptr;
    QLabel* p_labRange = nullptr;
    QLabel* p_labFMax = nullptr;
    QPushButton* p_bnZoom = nullptr;
    QPushButton* p_bnUnzoom = nullptr;
    TMemImage* p_imgPlot = nullptr;
    std::array<QLabel*, 3> p_shMean{};

    // The node's attributes, the data's residuals of the current ray set and their largest
    // size, counted; the controls take the attributes.
    void Setup(TKelvoData& data, const std::string& nodeDir);
    const TCRayErrDstr& Distribution() const { return dstr_; }
    int ZoomLevel() const { return zoom_; }
    int Kind() const { return kind_; }

    void Redraw();
    void PlaceMeanMarkers();
    void WidthClick(int record, bool lower);
    void ColorClick(int record);
    void SetZoom(int level);
    void ClassesChosen(int classes);
    // The controls' visibility, colours and widths into the distribution.
    void StoreAttrFromControls();
    // The read-outs for a point of the plot; none empties them.
    void ShowReadout(const TPoint* at);

    void done(int r) override;

  protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

  private:
    void ShowRecordControls();
    void SetPlotDomain();

    TCRayErrDstr dstr_;
    TCurvePlotter1 plotter_;
    std::string nodeDir_;
    std::int32_t total_ = 0;
    int zoom_ = 0;
    int kind_ = 0;
};
