// TColorSwatch: a framed swatch of one colour on the dialogs of the grid manager. A click
// (when enabled) emits Clicked; the dialogs then ask the user for a colour. Named apart from
// the common dialogs' TColorShape, another control: every viewer loads both libraries.
#pragma once

#include "display/gridmanager/pelvo_export.h"
#include "platform/ui/vcl_types.h"

#include <QFrame>

#include <optional>
#include <string>

class PELVO_API TColorSwatch : public QFrame
{
    Q_OBJECT
  public:
    explicit TColorSwatch(QWidget* parent = nullptr);

    // Empty: no colour (the button face shows).
    std::optional<TColor> Color() const { return color_; }
    void SetColor(std::optional<TColor> color);

  signals:
    void Clicked();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    std::optional<TColor> color_;
};

// Asks the user for a colour, offering the shape's colour as the one custom colour; the shape
// takes the chosen one. False when the user cancelled.
PELVO_API bool ChooseShapeColor(TColorSwatch* shape, const std::string& title = {});
