// Pindle, the ray catalogue viewer: the catalogue wave by wave with the observed times; the
// sources of the chosen wave are marked "1" in "src.db".
#pragma once

#include "resultviewers/raycatalogue/raycat_window.h"

class QComboBox;
class QPushButton;

class TPindleMainWin : public TRayCatWin
{
    Q_OBJECT
  public:
    explicit TPindleMainWin(TRayCatSession& session, QWidget* parent = nullptr);
    ~TPindleMainWin() override;

    QComboBox* p_cbWave = nullptr;
    QPushButton* p_bnExp = nullptr;
    QPushButton* p_bnAbout = nullptr;
    QPushButton* p_bnHelp = nullptr;

    int CurrentWave() const { return wave_; }
    // The combo's change: marks the sources of the wave when it is another one.
    void WaveChanged();

  protected:
    void Load() override;
    void OnMessage(const qvos::Message& message) override;

  private:
    void Mark();
    void ShowSourceCouples();

    int wave_ = -1;
    std::int64_t sources_ = 0;
    int receivers_ = 0;
};
